/*
 * Checks that two small carriers of an accessor, a flag and a proxy convert into each other
 * without losing a field.
 */
#include "oodb/CDBDataPtr.h"
#include "oodb/CDBNoLockDataPtr.h"

#include <gtest/gtest.h>

namespace {
// Stand-ins for addresses of an accessor and a proxy, which are only carried.
int accessorObject = 0;
int proxyObject = 0;
// These pointers may be compared but never dereferenced, since an int lies behind each.
CDBAccessorI* const accessor = reinterpret_cast<CDBAccessorI*>(&accessorObject);
CDBTableInterfaceProxy* const proxy = reinterpret_cast<CDBTableInterfaceProxy*>(&proxyObject);
} // namespace

TEST(CDBDataPtr, ADefaultOneCarriesNothingAndFlagTrue) {
    const CDBDataPtr none;
    EXPECT_TRUE(none.flag());
    EXPECT_EQ(none.accessor(), nullptr);
    EXPECT_EQ(none.proxy(), nullptr);
    const CDBNoLockDataPtr copy(none);
    EXPECT_TRUE(copy.flag());
}

TEST(CDBDataPtr, CopiesKeepAllThreeFields) {
    // The flag is false here because true is the default, and a copy that lost it would go
    // unnoticed.
    const CDBDataPtr data(accessor, false, proxy);
    const CDBNoLockDataPtr noLock(data);
    EXPECT_EQ(noLock.accessor(), accessor);
    EXPECT_EQ(noLock.proxy(), proxy);
    EXPECT_FALSE(noLock.flag());

    CDBDataPtr assigned;
    assigned = noLock;
    // Self-assignment must leave all three fields intact.
    assigned = assigned;
    EXPECT_EQ(assigned.accessor(), accessor);
    EXPECT_EQ(assigned.proxy(), proxy);
    EXPECT_FALSE(assigned.flag());
    assigned.setProxy(nullptr);
    EXPECT_EQ(assigned.proxy(), nullptr);
    // Changing one carrier leaves the one it was assigned from untouched.
    EXPECT_EQ(noLock.proxy(), proxy);
}
