/*
 * Pins down how domain ids and domain group ids compare, calculate and convert to and from text. A
 * domain id pairs a number with a type, and comparison looks at the number alone. It has two text
 * forms: key=value lines through toString() and fromString(), and a bare decimal through text()
 * and setFromText(). Both readers store the number through the virtual setId(). Where reading
 * fails, the tests check the exception and also what the object holds afterwards.
 */
#include "security/CDomainGroupID.h"
#include "security/CDomainID.h"
#include "security/CExtDomainID.h"
#include "standard/CNumberConversion.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using hlx::CException;
using hlx::test::caught;

TEST(CDomainID, IdentityIgnoresTheType) {
    EXPECT_EQ(CDomainID(5, CDomainID::device), CDomainID(5, CDomainID::user_role));
    EXPECT_NE(CDomainID(5), CDomainID(6));
    std::set<CDomainID> set;
    set.insert(CDomainID(5, CDomainID::device));
    // Counts as a duplicate of the device with number 5, so the set drops it and the type inserted
    // first survives.
    set.insert(CDomainID(5, CDomainID::user_role));
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.begin()->type(), CDomainID::device);

    // The invalid id is -1 and therefore sorts in front of the administrators' 0.
    set.insert(CDomainID::invalid());
    set.insert(CDomainID::administrators());
    EXPECT_EQ(set.begin()->id(), -1);
    EXPECT_LT(CDomainID(-1), CDomainID(0));
    // Type 1 against type 0 makes no difference: the numbers are equal, so "less or equal" holds.
    EXPECT_LE(CDomainID(0, 1), CDomainID(0, 0));
    EXPECT_GT(CDomainID(2), CDomainID(1));
    EXPECT_GE(CDomainID(2), CDomainID(2));
}

TEST(CDomainID, BuiltInValues) {
    EXPECT_EQ(CDomainID::administrators().id(), 0);
    EXPECT_EQ(CDomainID::observers().id(), 1);
    EXPECT_EQ(CDomainID::invalid().id(), -1);
    EXPECT_EQ(CDomainID::administrators().type(), CDomainID::device);
    EXPECT_EQ(CDomainID::administratorsName(), "Administrators");
    EXPECT_EQ(CDomainID::observersName(), "Observers");
    EXPECT_EQ(CDomainID::invalid().text(), "-1");
    EXPECT_EQ(CDomainID(7).type(), CDomainID::device);
}

TEST(CDomainID, TypeWords) {
    EXPECT_EQ(CDomainID::toDomainTypeString(0), "device");
    EXPECT_EQ(CDomainID::toDomainTypeString(1), "user_role");
    EXPECT_EQ(CDomainID::fromDomainTypeString("device"), 0);
    // An empty word reads as device, the same type that a one-argument constructor gives.
    EXPECT_EQ(CDomainID::fromDomainTypeString(""), 0);
    EXPECT_EQ(CDomainID::fromDomainTypeString("user_role"), 1);

    for (const int32_t type : {2, -1}) {
        const CException e = caught([type] { CDomainID::toDomainTypeString(type); });
        EXPECT_EQ(e.text(), "Illegal domain type (INTERNAL ERROR)");
        EXPECT_EQ(e.className(), "static");
        EXPECT_EQ(e.where(), "CDomainID::fromDomainTypeString");
        EXPECT_EQ(e.module(), "security");
        EXPECT_EQ(e.file(), "class_a/security/CDomainID.cpp");
        EXPECT_EQ(e.severity(), CException::error);
    }
    // Words must match exactly: another case, a trailing space or a part of a word is refused, and
    // the refused word appears in the message.
    for (const std::string word : {"Device", "USER_ROLE", "device ", "role"}) {
        const CException e = caught([&] { CDomainID::fromDomainTypeString(word); });
        EXPECT_EQ(e.text(), "Illegal domain type " + word + " (Domain type not defined.)");
        EXPECT_EQ(e.className(), "static");
        EXPECT_EQ(e.where(), "CDomainID::fromDomainTypeString");
        EXPECT_EQ(e.errorCode(), 0u);
    }
}

TEST(CDomainID, KeyValueText) {
    EXPECT_EQ(CDomainID(5, CDomainID::user_role).toString(), "id=5\ntype=user_role\n");
    EXPECT_EQ(CDomainID::administrators().toString(), "id=0\ntype=device\n");
    EXPECT_EQ(CDomainID(-1).toString(), "id=-1\ntype=device\n");
    // The constructor accepts type 2; the failure comes when the type has to be written as a word.
    // The formatted message lacks the reason in parentheses that text() adds.
    EXPECT_EQ(caught([] { CDomainID(3, 2).toString(); }).message().formatted(), "Illegal domain type");

    struct Case {
        std::string text;
        int32_t id;
        int32_t type;
    };
    // A missing key gives 0, whatever the object held before. Keys are case-sensitive, so "ID=7"
    // counts as missing; unknown keys are ignored, blanks around "=" are allowed and the last line
    // needs no newline.
    const std::vector<Case> cases = {
        {"type=user_role\n", 0, 1},
        {"id=7\ntype=user_role\nname=x\n", 7, 1},
        {"id = 12\n", 12, 0},
        {"ID=7\nTYPE=user_role\n", 0, 0},
        {"", 0, 0},
        {"id=-1\ntype=device", -1, 0},
    };
    for (const Case& c : cases) {
        // Starts from 99 and 1 so that a field the reader failed to reset would show.
        CDomainID domain(99, 1);
        domain.fromString(c.text);
        EXPECT_EQ(domain.id(), c.id) << c.text;
        EXPECT_EQ(domain.type(), c.type) << c.text;
    }

    CDomainID domain(99, 1);
    EXPECT_EQ(caught([&] { domain.fromString("id=9\ntype=Device\n"); }).message().formatted(),
              "Illegal domain type Device");
    // The number is stored before the type word is checked, so a bad type leaves a half-updated
    // object: the new id 9 with the old type 1.
    EXPECT_EQ(domain.id(), 9);
    EXPECT_EQ(domain.type(), 1);
}

TEST(CDomainID, DecimalText) {
    CDomainID domain(1, CDomainID::user_role);
    // Decimal text carries no type, so the one already held stays. Empty text reads as 0.
    domain.setFromText("42");
    EXPECT_EQ(domain.id(), 42);
    EXPECT_EQ(domain.type(), CDomainID::user_role);
    EXPECT_EQ(domain.text(), "42");
    domain.setFromText("");
    EXPECT_EQ(domain.id(), 0);
    domain.setFromText("-3");
    EXPECT_EQ(domain.text(), "-3");
    // Trailing letters, no digits at all and 2^32, which is beyond 32 bits, all throw before the
    // id changes.
    for (const char* bad : {"12abc", "abc", "4294967296"}) {
        CDomainID d(8);
        EXPECT_THROW(d.setFromText(bad), hlx::CNumberConversionException) << bad;
        EXPECT_EQ(d.id(), 8);
    }
}

TEST(CDomainID, ReadingGoesThroughTheVirtualSetter) {
    // Doubles whatever is set, which shows whether a reader calls the override: "4" must give 8
    // and "id=5" must give 10. A reader that wrote the field directly would give 4 and 5.
    struct CEvenDomainID : CDomainID {
        CEvenDomainID() : CDomainID(0) {}
        void setId(int32_t id) override { CDomainID::setId(id * 2); }
    };
    CEvenDomainID domain;
    domain.setFromText("4");
    EXPECT_EQ(domain.id(), 8);
    domain.fromString("id=5\n");
    EXPECT_EQ(domain.id(), 10);
}

TEST(CDomainID, AssignmentAndArithmetic) {
    CDomainID domain(3, CDomainID::user_role);
    // Assigning a plain number replaces the number only. Assigning another domain id, as below,
    // takes its type as well.
    domain = 7;
    EXPECT_EQ(domain.id(), 7);
    EXPECT_EQ(domain.type(), CDomainID::user_role);
    domain = CDomainID(4, CDomainID::device);
    EXPECT_EQ(domain.type(), CDomainID::device);

    // The result takes the type of the right operand, here user_role for the sum and device for
    // the difference. The compound forms follow the same rule.
    const CDomainID sum = CDomainID(2, CDomainID::device) + CDomainID(3, CDomainID::user_role);
    EXPECT_EQ(sum.id(), 5);
    EXPECT_EQ(sum.type(), CDomainID::user_role);
    const CDomainID difference = CDomainID(2, CDomainID::user_role) - CDomainID(3, CDomainID::device);
    EXPECT_EQ(difference.id(), -1);
    EXPECT_EQ(difference.type(), CDomainID::device);

    CDomainID counter(1, CDomainID::user_role);
    counter += CDomainID(1, CDomainID::device);
    EXPECT_EQ(counter.type(), CDomainID::device);
    counter -= CDomainID(5, CDomainID::user_role);
    EXPECT_EQ(counter.id(), -3);
    EXPECT_EQ(counter.type(), CDomainID::user_role);
    // Starting at -3: the postfix form returns -3 and leaves -2, the prefix form gives -1, then
    // the decrements return -1 and -3. The type stays throughout.
    EXPECT_EQ((counter++).id(), -3);
    EXPECT_EQ((++counter).id(), -1);
    EXPECT_EQ((counter--).id(), -1);
    EXPECT_EQ((--counter).id(), -3);
    EXPECT_EQ(counter.type(), CDomainID::user_role);
}

TEST(CDomainGroupID, BuiltInGroups) {
    struct Case {
        CDomainGroupID group;
        int32_t id;
        // Kept as a pointer so that the test can compare addresses as well as text.
        const std::string* name;
    };
    const std::vector<Case> cases = {
        {CDomainGroupID::all(), 0, &CDomainGroupID::allName()},
        {CDomainGroupID::operators(), 1, &CDomainGroupID::operatorsName()},
        {CDomainGroupID::deviceSpecific(), 2, &CDomainGroupID::deviceSpecificName()},
    };
    EXPECT_EQ(*cases[0].name, "All");
    EXPECT_EQ(*cases[1].name, "Operators");
    EXPECT_EQ(*cases[2].name, "Device Specific");
    for (const Case& c : cases)
        EXPECT_EQ(c.group.id(), c.id);
    // Repeated calls must return the same string object, not a new one with equal text.
    EXPECT_EQ(&CDomainGroupID::allName(), cases[0].name);
    EXPECT_EQ(CDomainGroupID::invalid().id(), -1);
    EXPECT_EQ(CDomainGroupID::invalid().text(), "-1");
}

TEST(CDomainGroupID, TextOrderAndArithmetic) {
    CDomainGroupID group(0);
    // Group ids read text more loosely than domain ids: leading digits are enough, 4294967295
    // wraps to -1, and text without digits gives 0 instead of an exception.
    group.setFromText("12abc");
    EXPECT_EQ(group.id(), 12);
    group.setFromText("4294967295");
    EXPECT_EQ(group.id(), -1);
    group.setFromText("x");
    EXPECT_EQ(group.id(), 0);

    EXPECT_LT(CDomainGroupID::invalid(), CDomainGroupID::all());
    EXPECT_EQ(CDomainGroupID(2), CDomainGroupID::deviceSpecific());
    EXPECT_NE(CDomainGroupID(2), CDomainGroupID(1));
    group = 4;
    EXPECT_EQ((group + CDomainGroupID(1)).id(), 5);
    EXPECT_EQ((group - CDomainGroupID(5)).id(), -1);
    // Returns the old value 4 and leaves 5, which the prefix decrement below brings back to 4.
    EXPECT_EQ((group++).id(), 4);
    EXPECT_EQ((--group).id(), 4);
}

TEST(CExtDomainID, ConstructionAndBuiltInValues) {
    const CExtDomainID fromId(5);
    EXPECT_EQ(fromId.id(), 5);
    EXPECT_EQ(fromId.type(), CDomainID::device);

    // Building from a domain id keeps its type, whereas building from a bare number gives device.
    const CExtDomainID fromDomain(CDomainID(7, CDomainID::user_role));
    EXPECT_EQ(fromDomain.id(), 7);
    EXPECT_EQ(fromDomain.type(), CDomainID::user_role);
    const CExtDomainID copy(fromDomain);
    EXPECT_EQ(copy.type(), CDomainID::user_role);

    EXPECT_EQ(CExtDomainID::allDevices().id(), 2);
    EXPECT_EQ(CExtDomainID::allDevices().type(), CDomainID::device);
    EXPECT_EQ(CExtDomainID::allDevicesName(), "All devices");
    EXPECT_EQ(CExtDomainID::reserved().id(), -2);
    // As an unsigned 32-bit value, -2 is 2^32 - 2.
    EXPECT_EQ(static_cast<uint32_t>(CExtDomainID::reserved().id()), 4294967294u);
    EXPECT_EQ(CExtDomainID::reserved().type(), CDomainID::device);
}
