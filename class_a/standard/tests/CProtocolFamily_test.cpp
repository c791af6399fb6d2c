/*
 * Checks that CProtocolFamily converts between its own numbers, their texts and the operating
 * system's address family constants, and that it refuses everything else. The numbers it accepts
 * are 0, 1, 4 and 6; the tests go both ways through each mapping that exists. Refusals are
 * gathered as deferred calls with their expected exception and then run by one loop. The last test
 * checks the family that a bare CProtocolContext reports.
 */
#include "standard/CProtocolContext.h"
#include "standard/CProtocolFamily.h"
#include "test_support/hlx_test.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>

using hlx::test::caught;

TEST(CProtocolFamily, ValuesAndTextsBothWays) {
    struct Row {
        int32_t value;
        const char* text;
        // -1 marks a family with no system counterpart, so the mapping checks are skipped for
        // \"none\"; its refusal by pf_inet is tested separately.
        int32_t osFamily;
    };
    const Row rows[] = {{0, "", AF_UNSPEC}, {1, "none", -1}, {4, "4", AF_INET}, {6, "6", AF_INET6}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        const CProtocolFamily family(r.value);
        EXPECT_EQ(family.value(), r.value);
        EXPECT_EQ(family.string(), r.text);
        EXPECT_EQ(CProtocolFamily(static_cast<uint8_t>(r.value)), family);

        // Starts from a family other than the one in the row, so the comparison passes only if
        // string() really changed the value.
        CProtocolFamily parsed(r.value == 4 ? 6 : 4);
        parsed.string(r.text);
        EXPECT_EQ(parsed, r.value);
        EXPECT_FALSE(parsed != family);

        if (r.osFamily >= 0) {
            EXPECT_EQ(family.pf_inet(), r.osFamily);
            EXPECT_EQ(CProtocolFamily::proto(r.osFamily), r.value);
        }
    }
    EXPECT_NE(CProtocolFamily(4), CProtocolFamily(6));
    EXPECT_NE(CProtocolFamily(4), 6);

    CProtocolFamily assigned(0);
    assigned = uint8_t(6);
    EXPECT_EQ(assigned.value(), 6);
    const CProtocolFamily copy(assigned);
    EXPECT_EQ(copy.value(), 6);
}

TEST(CProtocolFamily, AddressSizes) {
    // The argument's type decides how it is read: a CProtocolFamily carries its own number 4 or 6,
    // while a plain integer is taken as a system constant such as AF_INET6.
    EXPECT_EQ(CProtocolFamily::addressSize(CProtocolFamily(4)), 4);
    EXPECT_EQ(CProtocolFamily::addressSize(CProtocolFamily(6)), 16);
    EXPECT_EQ(CProtocolFamily::addressSize(AF_INET), 4);
    EXPECT_EQ(CProtocolFamily::addressSize(AF_INET6), 16);
}

TEST(CProtocolFamily, RefusalsNameWhatWasRefused) {
    struct Row {
        std::function<void()> call;
        const char* where;
        std::string text;
        // Static functions have no instance to report, so their exceptions must carry a null
        // object; the others must name the class and an object.
        bool isStatic;
    };
    std::vector<Row> rows;
    // The neighbours of the accepted numbers, so a loose range check such as 0 to 6 would be
    // noticed.
    for (int32_t bad : {2, 3, 5, 7, -1}) {
        rows.push_back({[bad] { CProtocolFamily family(bad); }, "CProtocolFamily::_checkValidity",
                        "Cannot set protocol family. (Unknown protocol type '" + std::to_string(bad) + "'.)", false});
    }
    // The byte must be widened without a sign: the message has to say 255, not -1.
    rows.push_back({[] { CProtocolFamily family(uint8_t(255)); }, "CProtocolFamily::_checkValidity",
                    "Cannot set protocol family. (Unknown protocol type '255'.)", false});
    // Texts must match exactly, without blanks, zeros in front or another case. \"0\" is refused
    // because the text of number 0 is the empty string.
    for (const char* bad : {"04", " 4", "4 ", "NONE", "None", "ipv4", "0"}) {
        rows.push_back({[bad] { CProtocolFamily(4).string(bad); }, "CProtocolFamily::string",
                        std::string("Cannot set protocol family '") + bad + "'. (Unknown protocol family.)", false});
    }
    for (int32_t bad : {AF_UNIX, 23, -1}) {
        rows.push_back({[bad] { CProtocolFamily::proto(bad); }, "CProtocolFamily::proto",
                        "Cannot map protocol family '" + std::to_string(bad) + "'. (Unknown OS protocol family.)",
                        true});
    }
    rows.push_back({[] { CProtocolFamily(1).pf_inet(); }, "CProtocolFamily::pf_inet",
                    "Cannot map protocol family 'none'. (Unknown protocol family.)", false});
    // Both are valid families but have no address length, so the refusal comes from addressSize
    // and not from the constructor.
    for (int32_t family : {0, 1}) {
        rows.push_back(
            {[family] { CProtocolFamily::addressSize(CProtocolFamily(family)); }, "CProtocolFamily::addressSize",
             "Cannot determine address size. (Invalid or unknown protocol type '" + std::to_string(family) + "'.)",
             true});
    }
    for (int32_t os : {AF_UNSPEC, AF_UNIX, 23}) {
        rows.push_back({[os] { CProtocolFamily::addressSize(os); }, "CProtocolFamily::addressSize",
                        "Cannot determine address size. (Unknown protocol family '" + std::to_string(os) + "'.)",
                        true});
    }

    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        hlx::CException e = caught(r.call);
        EXPECT_EQ(e.where(), r.where);
        EXPECT_EQ(e.text(), r.text);
        EXPECT_EQ(e.module(), "standard");
        EXPECT_EQ(e.errorCode(), 0u);
        EXPECT_EQ(e.severity(), hlx::CException::error);
        if (r.isStatic) {
            EXPECT_EQ(e.className(), "static");
            EXPECT_EQ(e.object(), nullptr);
        } else {
            EXPECT_NE(e.className().find("CProtocolFamily"), std::string::npos);
            EXPECT_NE(e.object(), nullptr);
        }
    }
}

// A failed assignment or parse must leave the old family in place, so a caller that catches the
// exception still holds a usable value.
TEST(CProtocolFamily, RefusedTextsAndNumbersKeepTheValue) {
    CProtocolFamily family(6);
    EXPECT_THROW(family.string("NONE"), hlx::CException);
    EXPECT_EQ(family.value(), 6);
    EXPECT_THROW(family = uint8_t(2), hlx::CException);
    EXPECT_EQ(family.value(), 6);
}

TEST(CProtocolContext, AnswersTheUnspecifiedFamily) {
    CProtocolContext context(nullptr, "tftp-proto-context");
    EXPECT_EQ(context.name(), "tftp-proto-context");
    EXPECT_EQ(context.controller(), nullptr);
    EXPECT_EQ(context.protocolFamily(), CProtocolFamily::kUnspecified);
    EXPECT_EQ(context.protocolFamily().string(), "");
}
