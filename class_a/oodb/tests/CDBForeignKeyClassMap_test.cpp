/*
 * Checks the copying of a foreign key class and the ownership rules of the map that holds such
 * classes by name. An owning map takes over inserted pointers and clones them when it is copied; a
 * map built with 1 merely shares them. refersTo answers from the classes currently held, so
 * replacing or removing a class changes its result.
 */
#include "oodb/CDBForeignKeyClass.h"
#include "oodb/CDBForeignKeyClassMap.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {
// The result is a bare new object; the tests hand it straight to an owning map, which takes charge
// of it.
CDBForeignKeyClass* keyTo(const std::string& name, const std::string& prototype) {
    return new CDBForeignKeyClass(name, "OID", prototype, 1);
}

// Flattens the map in iteration order, so comparing the result also checks that names come out
// sorted, whatever the order of insertion.
std::vector<std::string> names(const CDBForeignKeyClassMap& map) {
    std::vector<std::string> result;
    for (const auto& [name, keyClass] : map)
        result.push_back(name + ":" + keyClass->refPrototype());
    return result;
}
} // namespace

TEST(CDBForeignKeyClass, CopyKeepsEveryMember) {
    CDBForeignKeyClass original("CUSTOMER_REF", "OID", "customers", 42);
    EXPECT_EQ(original.value(), 0u);
    EXPECT_EQ(original.firstText(), "");
    EXPECT_EQ(original.secondText(), "");
    // The value needs more than 32 bits, so a copy through a narrower type would be noticed.
    original.setValue(0x123456789ABCDEF0ull);
    original.setFirstText("first");
    original.setSecondText("second");

    const CDBForeignKeyClass copy(original);
    EXPECT_EQ(copy.name(), "CUSTOMER_REF");
    EXPECT_EQ(copy.refColumn(), "OID");
    EXPECT_EQ(copy.value(), 0x123456789ABCDEF0ull);
    EXPECT_EQ(copy.refPrototype(), "customers");
    EXPECT_EQ(copy.firstText(), "first");
    EXPECT_EQ(copy.secondText(), "second");
    EXPECT_EQ(copy.number(), 42);
}

TEST(CDBForeignKeyClassMap, CopySurvivesItsSource) {
    auto source = std::make_unique<CDBForeignKeyClassMap>();
    source->insert("B_REF", keyTo("B_REF", "orders"));
    source->insert("A_REF", keyTo("A_REF", "customers"));
    const CDBForeignKeyClass* sourceClass = source->find("A_REF");

    const CDBForeignKeyClassMap copy(*source);
    CDBForeignKeyClassMap assigned;
    assigned.insert("OLD_REF", keyTo("OLD_REF", "old"));
    assigned = *source;
    // With the source gone, the checks below can succeed only on objects the copies own
    // themselves.
    source.reset();

    const CDBForeignKeyClassMap* const maps[] = {&copy, &assigned};
    for (const CDBForeignKeyClassMap* map : maps) {
        EXPECT_EQ(names(*map), (std::vector<std::string>{"A_REF:customers", "B_REF:orders"}));
        // The address is compared but must not be dereferenced, since its object went with the
        // source.
        EXPECT_NE(map->find("A_REF"), sourceClass);
        EXPECT_EQ(map->find("A_REF")->name(), "A_REF");
        EXPECT_TRUE(map->refersTo("orders"));
    }
    // The classes the assignment replaced no longer count.
    EXPECT_FALSE(assigned.refersTo("old"));
    EXPECT_EQ(assigned.find("OLD_REF"), nullptr);
    // Self-assignment has to keep both entries; freeing the old classes before cloning them would
    // lose the data.
    assigned = assigned;
    EXPECT_EQ(assigned.size(), 2u);
}

TEST(CDBForeignKeyClassMap, RefersToUntilTheLastClassIsRemoved) {
    CDBForeignKeyClassMap map;
    EXPECT_TRUE(map.empty());
    map.insert("BUYER", keyTo("BUYER", "customers"));
    map.insert("PAYER", keyTo("PAYER", "customers"));
    EXPECT_TRUE(map.refersTo("customers"));
    EXPECT_FALSE(map.refersTo("Customers"));

    // remove hands ownership to the caller, hence the unique_ptr. PAYER still names customers, so
    // refersTo stays true until it goes too.
    std::unique_ptr<CDBForeignKeyClass> removed(map.remove("BUYER"));
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->name(), "BUYER");
    EXPECT_TRUE(map.refersTo("customers"));
    EXPECT_EQ(map.remove("BUYER"), nullptr);

    removed.reset(map.remove("PAYER"));
    EXPECT_FALSE(map.refersTo("customers"));
    EXPECT_TRUE(map.empty());
}

TEST(CDBForeignKeyClassMap, ReplacingAClass) {
    CDBForeignKeyClassMap map;
    map.insert("REF", keyTo("REF", "customers"));
    // The owning map frees the class it replaces; the sanitizer build reports a leak otherwise.
    map.insert("REF", keyTo("REF", "orders"));
    EXPECT_FALSE(map.refersTo("customers"));
    EXPECT_TRUE(map.refersTo("orders"));
    // Inserting the pointer already held must not free it, or the map would be left with a
    // dangling entry.
    map.insert("REF", map.find("REF"));
    EXPECT_TRUE(map.refersTo("orders"));
    // A null class adds no entry, so the size stays at 1.
    map.insert("NONE", nullptr);
    EXPECT_EQ(map.size(), 1u);
}

TEST(CDBForeignKeyClassMap, SharedMapsOwnNothing) {
    CDBForeignKeyClass customers("BUYER", "OID", "customers", 1);
    CDBForeignKeyClass orders("ORDER", "OID", "orders", 2);
    // Being shared, the map may hold addresses of stack objects, which it must not delete on
    // replacement or destruction.
    CDBForeignKeyClassMap shared(1);
    shared.insert("BUYER", &customers);
    shared.insert("BUYER", &orders);
    {
        const CDBForeignKeyClassMap copy(shared);
        EXPECT_EQ(copy.shared(), 1);
        EXPECT_EQ(copy.find("BUYER"), &orders);
        CDBForeignKeyClassMap owning;
        // Assignment keeps the target's own mode: the map stays owning and clones the class,
        // whereas the copy constructor above took over both the mode and the pointers.
        owning = shared;
        EXPECT_EQ(owning.shared(), 0);
        EXPECT_NE(owning.find("BUYER"), &orders);
    }
    EXPECT_EQ(shared.find("BUYER"), &orders);
    EXPECT_EQ(shared.remove("BUYER"), &orders);
}
