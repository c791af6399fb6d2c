/*
 * Throws through the macros and through library functions that refuse their input, then compares
 * what the exception recorded about the site, the message, the reason and the error code. text()
 * joins message and reason, optionally translated by a message store. The helper caught() runs a
 * callable and returns the exception it threw, which keeps single-throw tests short. The remaining
 * tests cover conversion between severity lists and bit masks, system error texts and the
 * recognition of timeout codes.
 */
#include "standard/CException.h"
#include "standard/CMessageStore.h"
#include "test_support/hlx_test.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <gtest/gtest.h>

using hlx::CException;
using hlx::CMessage;
using hlx::test::caught;

namespace {
// The macros are used inside member functions because they record the object and its pointer type,
// which differs between a const and a non-const member.
struct CThrower {
    void member() {
        // Each push() fills the next placeholder: "x" gives "Cannot do 'x'." and 7 gives "Because
        // 7."
        HLX_THROW("CThrower::member", HLX_MSG("Cannot do '%1'.").push("x"), HLX_MSG("Because %1.").push(7));
    }
    void constMember() const { HLX_THROW("CThrower::constMember", HLX_MSG("m"), HLX_MSG("r")); }
    void system() { HLX_THROW_SYS("CThrower::system", HLX_MSG("Cannot open."), ENOENT); }
};

} // namespace

TEST(CException, ThrowSequenceFillsEveryField) {
    CThrower thrower;
    // Taken before the throw, so the exception's time can be bounded from both sides without
    // knowing the exact second.
    int64_t before = std::time(nullptr);
    try {
        thrower.member();
        FAIL();
    } catch (CException& e) {
        // The type is spelled "class" even though CThrower is declared as a struct.
        EXPECT_EQ(e.className(), "class (anonymous namespace)::CThrower *");
        // The path is relative to the source tree, so the result doesn't depend on where the tree
        // was built.
        EXPECT_EQ(e.file(), "class_a/standard/tests/CException_test.cpp");
        // Only the sign is checked, since the number moves with each edit above the throw;
        // origin() is compared with the recorded line for the same reason.
        EXPECT_GT(e.line(), 0);
        EXPECT_EQ(e.module(), "standard");
        EXPECT_EQ(e.message().module(), "standard");
        EXPECT_EQ(e.where(), "CThrower::member");
        EXPECT_EQ(e.message().formatted(), "Cannot do 'x'.");
        EXPECT_EQ(e.reason().formatted(), "Because 7.");
        EXPECT_EQ(e.errorCode(), 0u);
        EXPECT_EQ(e.severity(), CException::error);
        EXPECT_EQ(e.object(), &thrower);
        EXPECT_FALSE(e.stacked());
        EXPECT_GE(e.time(), before);
        EXPECT_LE(e.time(), std::time(nullptr));
        EXPECT_EQ(e.text(), "Cannot do 'x'. (Because 7.)");
        EXPECT_EQ(e.origin(),
                  e.className() + ", class_a/standard/tests/CException_test.cpp, " + std::to_string(e.line()));
    }
    try {
        thrower.constMember();
        FAIL();
    } catch (CException& e) {
        EXPECT_EQ(e.className(), "class (anonymous namespace)::CThrower const *");
    }
}

TEST(CException, StaticSitesAndNamespacedClasses) {
    // A static member has no object, so the class name becomes "static" and the object pointer
    // stays null. The recorded file is the one that throws, not this test.
    CException e = caught([] { CException::severityMask("bogus"); });
    EXPECT_EQ(e.className(), "static");
    EXPECT_EQ(e.object(), nullptr);
    EXPECT_EQ(e.where(), "CException::severityMask");
    EXPECT_EQ(e.file(), "class_a/standard/CException.cpp");
    EXPECT_EQ(e.text(), "Cannot parse severity mask 'bogus'. (Invalid value.)");

    CMessage m;
    try {
        // The cast is needed to choose the const char* overload, as a bare nullptr names no
        // character type.
        m.push(static_cast<const char*>(nullptr));
        FAIL();
    } catch (CException& ex) {
        EXPECT_EQ(ex.className(), "class hlx::CMessage *");
        EXPECT_EQ(ex.object(), &m);
        EXPECT_EQ(ex.text(), "Cannot push log argument. (Invalid pointer.)");
    }
}

TEST(CException, ReasonFromErrorCode) {
    CThrower thrower;
    try {
        thrower.system();
        FAIL();
    } catch (CException& e) {
        EXPECT_EQ(e.errorCode(), uint32_t(ENOENT));
        EXPECT_EQ(e.text(), "Cannot open. (No such file or directory)");
        // The system's text for the code is used as the reason's format, so the call site passes
        // only a message and the code.
        EXPECT_EQ(e.reason().format(), "No such file or directory");
    }
    // Without a reason the parentheses are left out altogether.
    CException plain;
    plain.setMessage(CMessage("Only a message."));
    EXPECT_EQ(plain.text(), "Only a message.");
}

TEST(CException, ErrorText) {
    EXPECT_EQ(CException::errorText(0), "");
    EXPECT_EQ(CException::errorText(EACCES), "Permission denied");
    EXPECT_EQ(CException::errorText(99999), "Unknown error code 99999");
    // Unknown codes are printed as signed 32-bit values, so 2147483648 shows as -2147483648 and
    // 0xFFFFFFFF as -1.
    EXPECT_EQ(CException::errorText(2147483648u), "Unknown error code -2147483648");
    EXPECT_EQ(CException::errorText(0xFFFFFFFFu), "Unknown error code -1");
}

TEST(CException, CopiesAndClonesKeepFieldsButNotStacked) {
    // The two literals join to ",x", whose first field is empty and therefore refused. That gives
    // an exception with all its fields filled for copying.
    CException e = caught([] {
        CException::severityMask(""
                                 ",x");
    });
    CException copy(e);
    EXPECT_EQ(copy.text(), e.text());
    EXPECT_EQ(copy.time(), e.time());
    // clone() returns a new object that the caller must delete, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<CException> clone(e.clone());
    EXPECT_EQ(clone->where(), e.where());
    EXPECT_EQ(clone->line(), e.line());
}

TEST(CException, TextThroughMessageStore) {
    hlx::CMessageStore store;
    hlx::CMessageStore::CEntry entry;
    entry.setNumber(12);
    entry.setText("en_US", "Cannot parse severity mask '%1'.");
    entry.setText("de_DE", "Schweregrad '%1' unlesbar.");
    // The key is the untranslated format with its placeholder, exactly as the throw site writes
    // it; the argument is inserted after the lookup.
    store.addEntry("Cannot parse severity mask '%1'.", entry);
    store.setLocale("de_DE");
    CException e = caught([] { CException::severityMask("fatal"); });
    // The reason has no entry in the store and stays in its own wording, while the message is
    // translated.
    EXPECT_EQ(e.text(&store), "Schweregrad 'fatal' unlesbar. (Invalid value.)");
    EXPECT_EQ(e.text(), "Cannot parse severity mask 'fatal'. (Invalid value.)");
}

TEST(CException, SeverityMask) {
    struct Row {
        const char* list;
        int32_t mask;
    };
    // Blanks around a name are dropped and one trailing comma is allowed. The values are bits that
    // add up: " error , info " is 4 + 1 = 5. "all" and "*" set every bit, giving -1, and win
    // wherever they stand in the list.
    for (Row row : std::initializer_list<Row>{
             {"", 0},
             {"error", 4},
             {" error , info ", 5},
             {"error,", 4},
             {"all,error", -1},
             {"*", -1},
             {"error,all", -1},
             {"warning,info,audit,debug,verbose", 2 | 1 | 16 | 8 | 32},
         })
        EXPECT_EQ(CException::severityMask(row.list), row.mask) << row.list;

    struct Bad {
        const char* list;
        const char* field;
    };
    // An empty field is refused when a comma follows it, unlike the trailing one above. Tabs
    // aren't trimmed and names are case-sensitive. The message quotes just the offending field,
    // not the whole list.
    for (Bad bad : std::initializer_list<Bad>{
             {",error", ""}, {"error,,info", ""}, {"error\t", "error\t"}, {"Error", "Error"}, {"fatal", "fatal"}}) {
        try {
            CException::severityMask(bad.list);
            // Records the failure and goes on, so the remaining rows are still tried.
            ADD_FAILURE() << bad.list;
        } catch (CException& e) {
            EXPECT_EQ(e.message().formatted(), std::string("Cannot parse severity mask '") + bad.field + "'.");
            EXPECT_EQ(e.reason().formatted(), "Invalid value.");
        }
    }
}

TEST(CException, SeverityText) {
    // Names come out in a fixed order, not by bit value: 5 is 4 + 1 and gives "error,info"; 48 is
    // 16 + 32 and gives "audit,verbose".
    EXPECT_EQ(CException::severityText(5), "error,info");
    EXPECT_EQ(CException::severityText(48), "audit,verbose");
    EXPECT_EQ(CException::severityText(0), "");
    EXPECT_EQ(CException::severityText(-1), "error,warning,info,audit,debug,verbose");
    // Bit 64 has no name and is dropped without an error.
    EXPECT_EQ(CException::severityText(64 | 4), "error");
}

TEST(CErrorType, IsTimeout) {
    EXPECT_TRUE(hlx::CErrorType::isTimeout(10035));
    EXPECT_TRUE(hlx::CErrorType::isTimeout(10060));
    EXPECT_TRUE(hlx::CErrorType::isTimeout(EAGAIN));
    EXPECT_TRUE(hlx::CErrorType::isTimeout(ETIMEDOUT));
    // 10054 lies between two accepted codes, so the check must match single values and not a
    // range.
    EXPECT_FALSE(hlx::CErrorType::isTimeout(10054));
    EXPECT_FALSE(hlx::CErrorType::isTimeout(0));
}
