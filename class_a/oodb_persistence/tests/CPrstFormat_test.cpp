/*
 * Checks how CPrstFormat turns the text of a value, or of a comma-separated list, into the form
 * wanted for a named type. A good value replaces the output string. A refused boolean or time
 * raises a translated error and leaves its cause on the controller's exception stack, while
 * number, hex and address errors pass through as they are and stack nothing. The last test covers
 * type names that have no formatter.
 */
#include "oodb/CDBException.h"
#include "oodb_persistence/CPrstFormat.h"
#include "oodb_persistence/testing/prst_failure.h"
#include "standard/CNumberConversion.h"
#include "test_support/CTestController.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <string>

using hlx::test::caught;
using prst_test::expectRaised;
using prst_test::prstFailure;

namespace {

// Compared as exact text, so order and spacing count, including the missing blank between long and
// integer.
const std::string kAvailable = "any, time_stamp, time, date, short, long,integer, double, float, string, numeric, "
                               "bool, object, unsigned_long, unsigned_short, hex_store, domain_id, access_rights, "
                               "access_id, ip, boot_proto, expression, domain_group_id";

class Format : public ::testing::Test {
protected:
    // Declared before the formatter, which is given its address.
    hlx::test::CTestController controller;
    CPrstFormat format{&controller};
};

} // namespace

TEST_F(Format, ValuesByType) {
    // Lists are converted item by item and joined again: "true,FALSE" gives "1,0". Access rights
    // add up to one number instead, so read is 1 and "read,write" is 3. The 2038 time gives
    // 2147483648, one more than a signed 32-bit number can hold, so times need a wider type.
    const struct {
        const char* value;
        const char* type;
        const char* expected;
    } cases[] = {
        {"TRUE", "bool", "1"},
        {"False", "bool", "0"},
        {"true,FALSE", "bool", "1,0"},
        {"1,2,3", "long", "1,2,3"},
        {"-7", "integer", "-7"},
        {"7,-8", "domain_id", "7,-8"},
        {"a,b", "string", "a,b"},
        {"O'Brien", "string", "O'Brien"},
        {"x, y", "any", "x, y"},
        {"read", "access_rights", "1"},
        {"read,write", "access_rights", "3"},
        {"Tue Jan 19 03:14:08 2038", "time_stamp", "2147483648"},
        {"Thu Jan 01 00:00:00 1970,Jan 1 2100", "date", "0,4102444800"},
        {"10.0.0.1,fe80:0:0:0:0:0:0:1", "ip", "10.0.0.1,fe80::1"},
        {"0a-ff", "hex_store", "0a-ff"},
        {"-32768", "short", "-32768"},
        {"9223372036854775807", "numeric", "9223372036854775807"},
        {"4294967295", "unsigned_long", "4294967295"},
        {"1.5,2e3", "double", "1.5,2e3"},
        {"[$SRC.IP() == 10.0.0.7]", "expression", "[$SRC.IP() == 10.0.0.7]"},
        {"dhcpv4", "boot_proto", "dhcpv4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " as " + c.type);
        // The old content shows whether the result replaces the string or is appended to it.
        std::string out = "old";
        // execute() returns the caller's own string by reference, which comparing the addresses
        // proves.
        EXPECT_EQ(&format.execute(out, c.value, c.type), &out);
        EXPECT_EQ(out, c.expected);
    }
    EXPECT_EQ(controller.exceptionFacade()->size(), 0u);
}

TEST_F(Format, RefusedValuesAreTranslated) {
    // In "true," the comma starts a second, blank item. The first converts, the second is refused,
    // and so the stacked text quotes '' while the thrown one quotes the whole value.
    const struct {
        const char* value;
        const char* type;
        const char* stacked;
        const char* where;
    } cases[] = {
        {"yes", "bool", "Cannot deserialize boolean value 'yes'.", "CPrstFormat::_boolFunc"},
        {"true,", "bool", "Cannot deserialize boolean value ''.", "CPrstFormat::_boolFunc"},
        {"next week", "time_stamp", "Cannot deserialize time value 'next week'.", "CPrstFormat::_timeFunc"},
        {"", "date", "Cannot deserialize time value ''.", "CPrstFormat::_timeFunc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " as " + c.type);
        std::string out = "old";
        const hlx::CException e = prstFailure<15>([&] { format.execute(out, c.value, c.type); });
        expectRaised(e, std::string("Unable to translate value '") + c.value + "' to required type '" + c.type + "'.",
                     "Illegal value.", "CPrstFormat::execute");
        // Nothing is written on failure, not even the items that converted before the bad one.
        EXPECT_EQ(out, "old");

        CExceptionFacade* facade = controller.exceptionFacade();
        // Two errors result from one refusal: the thrown one names execute(), the stacked one
        // names the function that found the bad value.
        ASSERT_EQ(facade->size(), 1u);
        expectRaised(facade->outer(), c.stacked, "Invalid value.", c.where);
        EXPECT_NE(dynamic_cast<CPrstException<15>*>(&facade->outer()), nullptr);
        // Needed in each round, or the next case would find two entries instead of one.
        facade->clear();
    }
}

TEST_F(Format, CheckFailuresPassUnchanged) {
    std::string out;
    // The message names the failing item x, not the whole list.
    EXPECT_EQ(
        caught<hlx::CNumberConversionException>([&] { format.execute(out, "1,x,3", "long"); }).message().formatted(),
        "Cannot deserialize number 'x' from text.");
    // 70000 is beyond 16 bits, signed or not, and the next line tries a negative number for an
    // unsigned type.
    caught<hlx::CNumberConversionException>([&] { format.execute(out, "70000", "short"); });
    caught<hlx::CNumberConversionException>([&] { format.execute(out, "-5", "unsigned_long"); });
    // numeric takes whole numbers; a fraction such as 1.5 passes as double.
    caught<hlx::CNumberConversionException>([&] { format.execute(out, "1.5", "numeric"); });
    EXPECT_EQ(caught([&] { format.execute(out, "zz", "hex_store"); }).reason().formatted(),
              "Invalid hexadecimal character.");
    EXPECT_EQ(caught([&] { format.execute(out, "10.0.0.1,router", "ip"); }).message().formatted(),
              "Cannot create an ip address.");
    // Type names are case-sensitive: "long" works, "Long" is not a known field type.
    EXPECT_EQ(caught<CDBBaseException>([&] { format.execute(out, "1", "Long"); }).message().formatted(),
              "Cannot deserialize field type 'Long'.");
    EXPECT_EQ(controller.exceptionFacade()->size(), 0u);
}

TEST_F(Format, TypesWithoutFormatter) {
    EXPECT_EQ(format.availableTypes(), kAvailable);
    std::string out;
    // text_blob is refused for want of a formatter, with another error than the misspelt "Long"
    // above.
    hlx::CException e = prstFailure<15>([&] { format.execute(out, "abc", "text_blob"); });
    expectRaised(e, "Unable to format value 'abc' of type 'text_blob'.",
                 "Illegal type. Available types are '" + kAvailable + "'", "CPrstFormat::execute");

    // Success has no result to check; an exception here would fail the test.
    format.validateType("ip");
    format.validateType("integer");
    e = prstFailure<15>([&] { format.validateType("text_blob"); });
    // The reason ends with a full stop here but not in execute(), and the texts are compared
    // exactly.
    expectRaised(e, "Illegal type 'text_blob'.", "Available types are '" + kAvailable + "'.",
                 "CPrstFormat::validateType");
}
