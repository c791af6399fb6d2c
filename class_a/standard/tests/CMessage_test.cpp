/*
 * Checks how CMessage stores its arguments and puts them into a format text. Arguments go into an
 * area of limited size and number, and a push that does not fit throws a CException and leaves the
 * earlier arguments usable. Further tests cover copying, clearing and the module word. CPoint
 * serves as an object argument and also shows what CObject itself provides.
 */
#include "standard/CException.h"
#include "standard/CMessage.h"
#include "standard/CObject.h"

#include <climits>
#include <gtest/gtest.h>

using hlx::CException;
using hlx::CMessage;

namespace {
// The smallest usable CObject: it refuses all input and has a fixed text, so results can be
// compared with constants.
struct CPoint : hlx::CObject {
    bool fromString(const std::string&) override { return false; }
    std::string string() const override { return "1.2.3.4:69"; }
};

// Returns the reason of the exception thrown by push, or an empty string if nothing was thrown, so
// an empty failure in a table row means success.
std::string reasonOf(CMessage& m, const std::function<void(CMessage&)>& push) {
    try {
        push(m);
    } catch (CException& e) {
        return e.reason().formatted();
    }
    return "";
}
} // namespace

TEST(CMessage, Formatting) {
    struct Row {
        const char* format;
        std::function<void(CMessage&)> push;
        const char* expected;
    };
    // A placeholder without an argument stays in the text, so "%1%2%3" with two arguments ends in
    // "%3"; surplus arguments are ignored. There is no escape for the percent sign: "%%1" gives a
    // "%" followed by the first argument. Character types are printed as numbers, 0xC8 being 200
    // unsigned and 200 - 256 = -56 signed. A string argument ends at its first NUL.
    const Row rows[] = {
        {"File %1 has %2 bytes.", [](CMessage& m) { m.push("report.txt").pushULong(42); },
         "File report.txt has 42 bytes."},
        {"%1 and %1", [](CMessage& m) { m.push("x"); }, "x and x"},
        {"no placeholders", [](CMessage& m) { m.push(1).push(2); }, "no placeholders"},
        {"%1%2%3", [](CMessage& m) { m.push(1).push("b"); }, "1b%3"},
        {"%%1", [](CMessage& m) { m.push("a"); }, "%a"},
        {"%10",
         [](CMessage& m) {
             for (int i = 1; i <= 10; ++i)
                 m.push(i);
         },
         "10"},
        {"%0 %", [](CMessage& m) { m.push("a"); }, "%0 %"},
        // An argument's own text is never searched for later placeholders.
        {"get %1 from %2", [](CMessage& m) { m.push("%2").push("host"); }, "get %2 from host"},
        {"%1 %2", [](CMessage& m) { m.push(true).push(false); }, "true false"},
        {"%1", [](CMessage& m) { m.push(0.5); }, "0.5"},
        {"%1 %2", [](CMessage& m) { m.push(static_cast<signed char>(0xC8)).push(static_cast<unsigned char>(0xC8)); },
         "-56 200"},
        {"%1 %2", [](CMessage& m) { m.push(short(-2)).push(static_cast<unsigned short>(65535)); }, "-2 65535"},
        {"%1 %2", [](CMessage& m) { m.pushLong(INT32_MIN).pushULong(UINT32_MAX); }, "-2147483648 4294967295"},
        {"%1 %2", [](CMessage& m) { m.push(-7).push(7u); }, "-7 7"},
        {"%1", [](CMessage& m) { m.push(uint64_t{5} << 30); }, "5368709120"},
        {"%1", [](CMessage& m) { m.push(INT64_MIN); }, "-9223372036854775808"},
        {"%1", [](CMessage& m) { m.push(CPoint()); }, "1.2.3.4:69"},
        {"%1", [](CMessage& m) { m.push(std::string("a\0b", 3)); }, "a"},
    };
    for (const Row& row : rows) {
        CMessage m(row.format);
        row.push(m);
        EXPECT_EQ(m.text(), row.expected) << row.format;
    }
}

TEST(CMessage, ArgumentArea) {
    // The lengths sit on the limits of the area. 199 characters and a terminator take 200 bytes
    // inside it, while 200 characters go to the heap and use only 16 bytes. Five texts of 199 and
    // one of 23 take 5 * 200 + 24 = 1024 bytes, which fills it exactly.
    const std::string t199(199, 'a'), t200(200, 'b'), t23(23, 'c');
    struct Row {
        const char* what;
        std::function<void(CMessage&)> push;
        size_t used;
        const char* failure;
    };
    const Row rows[] = {
        {"199 chars inline", [&](CMessage& m) { m.push(t199); }, 200, ""},
        {"200 chars on heap", [&](CMessage& m) { m.push(t200); }, 16, ""},
        {"exactly full",
         [&](CMessage& m) {
             for (int i = 0; i < 5; ++i)
                 m.push(t199);
             m.push(t23);
         },
         1024, ""},
        {"full then one char",
         [&](CMessage& m) {
             for (int i = 0; i < 5; ++i)
                 m.push(t199);
             m.push(t23);
             // Even one character finds no room now, and the used size stays at 1024.
             m.push("x");
         },
         1024, "Not enough buffer space."},
        {"101st push",
         [&](CMessage& m) {
             // One byte per argument uses just 100 bytes, so the next push fails on the number of
             // arguments and not on space.
             for (int i = 0; i < 100; ++i)
                 m.push(static_cast<unsigned char>(i));
             m.push(static_cast<unsigned char>(1));
         },
         100, "Too many arguments."},
    };
    for (const Row& row : rows) {
        CMessage m("fmt");
        // This must come first, since the pushes run inside reasonOf; the size is then checked
        // after any failure.
        EXPECT_EQ(reasonOf(m, row.push), row.failure) << row.what;
        EXPECT_EQ(m.bytesUsed(), row.used) << row.what;
    }
}

TEST(CMessage, FailedPushKeepsEarlierArguments) {
    // The format is longer than what an error message quotes, which is its first 499 characters
    // followed by "...".
    CMessage m(std::string(600, 'f') + " %1");
    for (int i = 0; i < 5; ++i)
        m.push(std::string(199, 'a'));
    m.push(std::string(23, 'c'));
    try {
        m.push("x");
        FAIL();
    } catch (CException& e) {
        EXPECT_EQ(e.message().formatted(),
                  "Cannot process message argument for message '" + std::string(499, 'f') + "...'.");
        EXPECT_EQ(e.where(), "CMessage::_checkSpace");
    }
    // The five long texts and the one of 23 characters count; the refused "x" does not.
    EXPECT_EQ(m.argumentCount(), 6u);
    EXPECT_EQ(m.text(), std::string(600, 'f') + " " + std::string(199, 'a'));
}

TEST(CMessage, CopiesOwnTheirLongTexts) {
    // At 300 characters the text lies on the heap, where a copy that took over only the pointer
    // would share it with the original.
    const std::string longText(300, 'z');
    auto original = std::make_unique<CMessage>("<%1|%2>");
    original->push(longText).push("short");
    CMessage copy(*original);
    CMessage assigned;
    assigned = *original;
    // Destroying the original first means that both copies must hold the text themselves.
    original.reset();
    EXPECT_EQ(copy.text(), "<" + longText + "|short>");
    EXPECT_EQ(assigned.text(), "<" + longText + "|short>");
    // Self-assignment must not free the heap text before copying it.
    assigned = assigned;
    EXPECT_EQ(assigned.text(), "<" + longText + "|short>");
}

TEST(CMessage, ClearKeepsModule) {
    CMessage m("text %1", "kestreld");
    m.setNumber(4);
    m.push(std::string(300, 'y'));
    // Runs with a heap argument and a number set, so everything but the module has something to
    // reset.
    m.clear();
    EXPECT_EQ(m.format(), "");
    EXPECT_EQ(m.number(), -1);
    EXPECT_EQ(m.argumentCount(), 0u);
    EXPECT_EQ(m.bytesUsed(), 0u);
    EXPECT_EQ(m.module(), "kestreld");
    m.setText("again %1");
    m.push(1);
    EXPECT_EQ(m.text(), "again 1");
}

TEST(CMessage, ModuleWordOfTheBuildingCode) {
    // A message built without a text always names "standard", while one built with a text takes
    // the HLX_MODULE of the code that builds it, unless a module is passed.
    EXPECT_EQ(CMessage().module(), "standard");
    EXPECT_EQ(CMessage("x").module(), HLX_MODULE);
    EXPECT_EQ(CMessage("x", "tftp_server").module(), "tftp_server");
}

TEST(CObject, ClassNameIsTheSameForEveryObject) {
    CPoint p;
    // The name is that of the base class, even for a CPoint. assign and toString give the results
    // of CPoint's own fromString and string.
    EXPECT_EQ(p.className(), "class hlx::CObject const *");
    EXPECT_FALSE(p.assign("x"));
    EXPECT_EQ(p.toString(), "1.2.3.4:69");
}
