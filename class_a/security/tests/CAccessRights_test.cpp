#include "security/CAccessID.h"
#include "security/CAccessRights.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(CAccessRights, TextOfMasks) {
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {0, "none"},          {1, "read"}, {15, "read,write,execute,create"},
        {10, "write,create"}, {16, ""},    {16 | 4, "execute"},
    };
    for (const auto& [mask, text] : cases)
        EXPECT_EQ(CAccessRights(mask).string(), text) << mask;
}

TEST(CAccessRights, ParsesLists) {
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"none", 0},           {"n", 0},       {"", 0},
        {"bogus", 0},          {"READ, W", 3}, {"read ,write", 2},
        {"  read", 1},         {"read\t", 0},  {"*", 15},
        {"All", 15},           {"a", 15},      {"read,none,write", 1},
        {"N,read", 0},         {"r,x,C", 13},  {",read,,execute,", 5},
        {"write,create,", 10},
    };
    for (const auto& [text, mask] : cases) {
        CAccessRights rights;
        rights.fromString(text);
        EXPECT_EQ(rights.mask(), mask) << '"' << text << '"';
    }
}

TEST(CAccessRights, ParsingAddsToTheRightsHeld) {
    CAccessRights rights(CAccessRights::create | 16);
    rights.fromString("read");
    EXPECT_EQ(rights.mask(), 1 | 8 | 16);
}

TEST(CAccessRights, HasAnyOfTheBits) {
    struct Case {
        int32_t mask;
        int32_t bits;
        bool has;
    };
    const std::vector<Case> cases = {
        {0, 0, true}, {1, 0, false}, {8, 12, true}, {1, 3, true}, {1, 2, false}, {16, 16, true}, {0, 15, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAccessRights(c.mask).has(c.bits), c.has) << c.mask << " has " << c.bits;
}

TEST(CAccessRights, ChangesKeepBitsWithoutWords) {
    CAccessRights rights(16 | 3);
    rights.remove(0);
    EXPECT_EQ(rights.mask(), 19);
    rights.remove(CAccessRights::read);
    EXPECT_EQ(rights.mask(), 18);
    rights.add(CAccessRights(CAccessRights::create));
    EXPECT_EQ(rights.mask(), 26);
    rights.remove(CAccessRights(CAccessRights::all));
    EXPECT_EQ(rights.mask(), 16);
    rights.clear();
    EXPECT_EQ(rights.mask(), 0);

    CAccessRights full(CAccessRights::all);
    full.remove(CAccessRights(15));
    EXPECT_EQ(full.mask(), 0);
}

TEST(CAccessRights, Operators) {
    const CAccessRights read(CAccessRights::read);
    const CAccessRights readWrite(CAccessRights::read | CAccessRights::write);
    EXPECT_EQ((read | CAccessRights(CAccessRights::execute)).mask(), 5);
    EXPECT_EQ((readWrite & CAccessRights(CAccessRights::write)).mask(), 2);
    CAccessRights r(read);
    EXPECT_EQ((r |= CAccessRights(8)).mask(), 9);
    EXPECT_EQ((r &= CAccessRights(12)).mask(), 8);
    r = readWrite;
    EXPECT_EQ(r.mask(), 3);
    r.setMask(4);
    EXPECT_EQ(r.mask(), 4);
    EXPECT_EQ(readWrite.mask(), 3);
}

TEST(CAccessID, DefaultIsInvalid) {
    const CAccessID id;
    EXPECT_EQ(id.id(), -1);
    EXPECT_EQ(id.text(), "-1");
    EXPECT_EQ(CAccessID::invalid().id(), -1);
    EXPECT_EQ(CAccessID::admin().id(), 0);
    EXPECT_EQ(CAccessID::adminName(), "Admin");
}

TEST(CAccessID, ReadsTextLeniently) {
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"12abc", 12},       {"abc", 0},           {"", 0},       {"4294967295", -1},
        {"-1", -1},          {"  +7", 7},          {"\t-5x", -5}, {"2147483648", INT32_MIN},
        {"99999999999", -1}, {"-99999999999", -1}, {"- 3", 0},
    };
    for (const auto& [text, value] : cases) {
        CAccessID id(42);
        id.setFromText(text);
        EXPECT_EQ(id.id(), value) << '"' << text << '"';
    }
}

TEST(CAccessID, SignedOrderAndArithmetic) {
    EXPECT_LT(CAccessID(-1), CAccessID(0));
    EXPECT_GT(CAccessID(0), CAccessID::invalid());
    EXPECT_LE(CAccessID(3), CAccessID(3));
    EXPECT_GE(CAccessID(3), CAccessID(2));
    EXPECT_EQ(CAccessID(3), CAccessID(3));
    EXPECT_NE(CAccessID(3), CAccessID(4));

    CAccessID id(5);
    EXPECT_EQ((id + CAccessID(2)).id(), 7);
    EXPECT_EQ((id - CAccessID(7)).id(), -2);
    EXPECT_EQ((id++).id(), 5);
    EXPECT_EQ(id.id(), 6);
    EXPECT_EQ((++id).id(), 7);
    EXPECT_EQ((id--).id(), 7);
    EXPECT_EQ((--id).id(), 5);
    id += CAccessID(10);
    id -= CAccessID(1);
    EXPECT_EQ(id.id(), 14);
    id = 9;
    EXPECT_EQ(id.id(), 9);
    EXPECT_EQ((CAccessID(INT32_MAX) + CAccessID(1)).id(), INT32_MIN);
}

TEST(PasswordMask, IsTenAsterisksMadeOnce) {
    EXPECT_EQ(passwordMask(), "**********");
    EXPECT_EQ(&passwordMask(), &passwordMask());
}
