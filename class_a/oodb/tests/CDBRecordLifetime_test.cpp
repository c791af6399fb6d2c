#include "oodb/CDBForeignKeyClassMap.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBResultPtr.h"
#include "record_fakes.h"

#include <gtest/gtest.h>
#include <memory>

using namespace oodb_test;

// A record that its prototype never pooled outlives the prototype: its last release must not look
// into the prototype's pool.
TEST(CDBRecordLifetime, AnUnpooledRecordOutlivesItsPrototype) {
    auto prototype = std::make_unique<CDBResultPrototype>("hosts", nullptr);
    CDBResultPtr kept(prototype->newClone(0));
    kept->setPk(5);
    CDBResultPtr pooled;
    {
        bool created = false;
        pooled = prototype->adopt(6, prototype->newClone(0), created);
    }
    EXPECT_EQ(kept->prototype(), prototype.get());
    prototype.reset();
    EXPECT_EQ(kept->prototype(), nullptr);
    EXPECT_EQ(pooled->prototype(), nullptr);
    EXPECT_EQ(kept->get("PK"), "5");
    kept = CDBResultPtr();
    pooled = CDBResultPtr();
}

TEST(CDBRecordLifetime, ARecordDestroyedFirstLeavesThePrototypeSound) {
    CDBResultPrototype prototype("hosts", nullptr);
    {
        CDBResultPtr record(prototype.newClone(0));
        record->setPk(3);
    }
    int destroyed = 0;
    { CCountedRecord unmade(&prototype, destroyed); }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(prototype.poolSize(), 0);
}

// An owning map's classes are copied into the target, whatever its flag, since the source deletes
// its own.
TEST(CDBRecordLifetime, AMapThatReceivesAnOwningMapsClassesOwnsCopies) {
    CDBForeignKeyClassMap shared(1);
    {
        CDBForeignKeyClassMap owning = classesAB();
        shared = owning;
        EXPECT_NE(shared.find("A"), owning.find("A"));
    }
    ASSERT_NE(shared.find("A"), nullptr);
    EXPECT_EQ(shared.find("A")->refPrototype(), "a");
    EXPECT_EQ(shared.shared(), 1);
    EXPECT_TRUE(shared.refersTo("b"));

    // A copy of such a map owns copies as well.
    CDBForeignKeyClassMap copy(shared);
    EXPECT_NE(copy.find("B"), shared.find("B"));

}
