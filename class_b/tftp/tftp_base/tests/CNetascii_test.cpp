#include "local_files.h"

#include <cerrno>
#include <string>
#include <vector>

using namespace std::string_literals;
using hlx::test::caught;

namespace {

class Netascii : public hlx::test::CLocalFilesTest {};

// The file, and what goes on the wire: every CR is sent as CR NUL, that of a CR LF too, so that what
// the receiver stores is the file again.
const struct {
    std::string file;
    std::string wire;
} kTexts[] = {
    {"", ""},
    {"a\nb\n", "a\r\nb\r\n"},
    {"dos\r\nlines\r\n", "dos\r\0\r\nlines\r\0\r\n"s},
    {"lone\rcr", "lone\r\0cr"s},
    {"\r", "\r\0"s},
    {"\n\n\r\r\n", "\r\n\r\n\r\0\r\0\r\n"s},
    {"\r\r\n\n\r", "\r\0\r\0\r\n\r\n\r\0"s},
    {"no line end", "no line end"},
};

TEST_F(Netascii, ConvertsLineEndsWhenSending) {
    for (const auto& t : kTexts) {
        put("t.txt", t.file);
        // Block sizes of 1 and 2 split every CR LF and end blocks in a CR.
        for (int32_t blksize : {1, 2, 3, 512})
            EXPECT_EQ(download("t.txt", false, blksize), t.wire) << blksize << " " << t.file;
    }
}

// What a download sends, stored by an upload, is the file, whatever its line ends.
TEST_F(Netascii, AFileSentAndReceivedBackIsUnchanged) {
    std::string mixed;
    for (int i = 0; i < 200; ++i)
        mixed += i % 4 == 0 ? "unix\n" : (i % 4 == 1 ? "dos\r\n" : (i % 4 == 2 ? "mac\r" : "\r\r\n\0"s));
    for (const std::string& file : {kTexts[2].file, kTexts[5].file, kTexts[6].file, mixed}) {
        put("t.txt", file);
        for (int32_t blksize : {1, 2, 512}) {
            const std::string wire = download("t.txt", false, blksize);
            upload("back.txt", wire, true, true, false, static_cast<size_t>(blksize));
            EXPECT_EQ(content("back.txt"), file) << blksize;
        }
    }
}

TEST_F(Netascii, ABlockReadAgainGivesTheSameBytes) {
    std::string file;
    for (int i = 0; i < 300; ++i)
        file += i % 3 == 0 ? "line\n" : (i % 3 == 1 ? "dos\r\n" : "cr\r");
    put("t.txt", file);
    const int32_t blksize = 7;
    std::vector<std::string> blocks;
    CIDescriptor* d = manager->open(request("t.txt", true, false));
    char buffer[7];
    for (int64_t offset = 0;; offset += blksize) {
        const int32_t got = manager->read(buffer, offset, blksize, d);
        blocks.emplace_back(buffer, static_cast<size_t>(got));
        // Every block is sent twice, as after a lost acknowledgement.
        ASSERT_EQ(manager->read(buffer, offset, blksize, d), got);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), blocks.back());
        if (got < blksize)
            break;
    }
    // Out of order, and back to the start.
    for (size_t i : {size_t(5), size_t(0), blocks.size() - 1, size_t(17), size_t(3), size_t(4)}) {
        const int32_t got = manager->read(buffer, static_cast<int64_t>(i) * blksize, blksize, d);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), blocks[i]) << i;
    }
    std::string wire;
    for (const std::string& b : blocks)
        wire += b;
    EXPECT_EQ(wire, download("t.txt", false, 512));
    // The converted size is not known before the end.
    EXPECT_LT(manager->size(d), 0);
    manager->close(d);
}

TEST_F(Netascii, ConvertsLineEndsWhenReceiving) {
    const struct {
        std::string wire;
        std::string file;
    } texts[] = {
        {"", ""},
        {"a\r\nb\r\n", "a\nb\n"},
        {"lone\r\0cr"s, "lone\rcr"},
        {"\r\0"s, "\r"},
        {"\r\n\r\n\r\0\r\n"s, "\n\n\r\n"},
        {"a\r\0\r\n"s, "a\r\n"},
        {"no line end", "no line end"},
    };
    for (const auto& t : texts) {
        // Block sizes of 1 and 2 end blocks in a CR whose meaning the next block decides.
        for (size_t blksize : {size_t(1), size_t(2), size_t(3), size_t(512)}) {
            upload("r.txt", t.wire, true, true, false, blksize);
            EXPECT_EQ(content("r.txt"), t.file) << blksize << " " << t.file;
        }
    }
    // A CR followed by anything but LF or NUL stays.
    upload("r.txt", "a\rb\r", true, true, false);
    EXPECT_EQ(content("r.txt"), "a\rb\r");
}

TEST_F(Netascii, ARepeatedBlockIsStoredOnce) {
    CStatePtr state = request("r.txt", false, false);
    CIDescriptor* d = manager->open(state);
    manager->write("ab\r", 0, 3, d);
    manager->write("\ncd", 3, 3, d);
    manager->write("\ncd", 3, 3, d);
    manager->write("\r\n", 6, 2, d);
    manager->write("\r\n", 6, 2, d);
    const hlx::CException e = caught([&] { manager->write("x", 20, 1, d); });
    EXPECT_EQ(e.message().formatted(), "Cannot seek in file '" + path("r.txt") + "'.");
    EXPECT_EQ(e.errorCode(), uint32_t(ESPIPE));
    state->setEof(true);
    manager->close(d);
    EXPECT_EQ(content("r.txt"), "ab\ncd\n");
}

TEST_F(Netascii, OctetTransfersAreByteExact) {
    const std::string bytes = "a\r\nb\nc\r\0d"s;
    put("b.bin", bytes);
    EXPECT_EQ(download("b.bin", true, 2), bytes);
    upload("c.bin", bytes, false, true, true, 3);
    EXPECT_EQ(content("c.bin"), bytes);
}

} // namespace
