/*
 * Pins the texts of the protocol's error codes and opcodes and the mapping from errno values to
 * error codes. A number without a name is printed in decimal, so an unexpected code from a peer
 * still has a readable text.
 */
#include "tftp_interfaces/CTFTPError.h"
#include "tftp_interfaces/CTFTPOpcode.h"

#include <cerrno>
#include <gtest/gtest.h>

TEST(CTFTPError, NamesEveryCodeAndNumbersTheRest) {
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0, "undefined"},
        {1, "file not found"},
        {2, "access_denied"},
        {3, "disk full"},
        {4, "illegal opcode"},
        {5, "unknown tid"},
        {6, "file exists"},
        {7, "no such user"},
        {8, "option negotiation error"},
        {9, "9"},
        {254, "254"},
        {255, "no error"},
        {256, "256"},
        {4294967295u, "4294967295"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTFTPError(c.code).text(), c.text) << c.code;
    // The default is 255 and not 0, because 0 is the protocol's own "undefined" error.
    EXPECT_EQ(CTFTPError().code(), 255u);
    EXPECT_EQ(CTFTPError().text(), "no error");
}

TEST(CTFTPError, MapsErrnoValuesOfFailedFileOperations) {
    const struct {
        uint32_t systemError;
        uint32_t code;
    } cases[] = {
        {ENOENT, 1}, {ENOTDIR, 1}, {ENAMETOOLONG, 1}, {EACCES, 2}, {EPERM, 2},  {EROFS, 2},  {EISDIR, 2},
        {ELOOP, 2},  {EXDEV, 2},   {ENOSPC, 3},       {EDQUOT, 3}, {EFBIG, 3},  {EEXIST, 6}, {0, 0},
        {EPIPE, 0},  {EIO, 0},     {EBADF, 0},        {EINVAL, 0}, {EMFILE, 0},
    };
    // Missing files give 1, refused access 2, lack of space 3 and an existing file 6. Everything
    // else here falls to 0, even errno 0, so a result of 0 does not mean success.
    for (const auto& c : cases)
        EXPECT_EQ(CTFTPError::fromSystemError(c.systemError).code(), c.code) << c.systemError;
    // Windows codes for path not found, file exists and invalid name are other errno values here.
    for (uint32_t windowsCode : {3u, 32u, 80u, 123u})
        EXPECT_EQ(CTFTPError::fromSystemError(windowsCode).code(), 0u) << windowsCode;
}

TEST(CTFTPOpcode, NamesTheSixOpcodesAndNumbersTheRest) {
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0, "0"},     {1, "rrq"},  {2, "wrq"}, {3, "data"},      {4, "ack"},
        {5, "error"}, {6, "oack"}, {7, "7"},   {65535, "65535"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTFTPOpcode(c.code).text(), c.text) << c.code;
    // The default opcode 0 is outside the named range of 1 to 6.
    EXPECT_EQ(CTFTPOpcode().code(), 0u);
}
