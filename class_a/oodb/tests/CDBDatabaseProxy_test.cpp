/*
 * Checks a fake database proxy's starting state, how it counts registered threads, and that a
 * CDBDatabaseProxyPtr merely borrows the proxy handed to it.
 */
#include "backend_fakes.h"
#include "oodb/CDBDatabaseProxyPtr.h"

#include <gtest/gtest.h>
#include <thread>

using namespace oodb_test;

TEST(CDBDatabaseProxy, ANewProxyHasNoThreadsAndItsInitialFlags) {
    CFakeDatabaseProxy proxy(nullptr, 4711);
    EXPECT_EQ(proxy.threadCount(), 0);
    EXPECT_FALSE(proxy.firstFlag());
    EXPECT_FALSE(proxy.secondFlag());
    EXPECT_TRUE(proxy.thirdFlag());
    EXPECT_EQ(proxy.value(), 4711);
    EXPECT_EQ(proxy.CDBDatabaseProxyI::nativeDatabase(), nullptr);
    EXPECT_EQ(proxy.nativeHandle(), 0);
}

TEST(CDBDatabaseProxy, ThreadsCountOnceEach) {
    CFakeDatabaseProxy proxy;
    proxy.registerThread(7);
    proxy.registerThread(7);
    // Registering 7 twice left a single entry, so one removal already gives 0; removing a number
    // that is absent gives 0 too.
    EXPECT_EQ(proxy.deregisterThread(7), 0);
    EXPECT_EQ(proxy.deregisterThread(7), 0);

    proxy.registerThread(7);
    proxy.registerThread(9);
    // The return value is the number of threads still registered: 7 remains after 9 goes.
    EXPECT_EQ(proxy.deregisterThread(9), 1);
}

TEST(CDBDatabaseProxyPtr, WrappersLeaveTheProxyAlone) {
    CLifeCount count;
    int native = 0;
    {
        CFakeDatabaseProxy proxy(&count);
        proxy.native = &native;
        {
            CDBDatabaseProxyPtr<0, CDBDatabaseProxyI> wrapper(&proxy);
            EXPECT_EQ(wrapper.get(), &proxy);
        }
        EXPECT_EQ(count.destroyed.load(), 0);

        // What native() yields follows the second template argument: null for Code4, the proxy
        // itself for the interface type, the stored native pointer for CDBFbDatabase. A null proxy
        // gives null.
        EXPECT_EQ((CDBDatabaseProxyPtr<1, Code4>(&proxy).native()), nullptr);
        EXPECT_EQ((CDBDatabaseProxyPtr<1, CDBDatabaseProxyI>(&proxy).native()), &proxy);
        EXPECT_EQ((CDBDatabaseProxyPtr<0, CDBDatabaseProxyI>(&proxy).native()), &proxy);
        EXPECT_EQ(static_cast<void*>(CDBDatabaseProxyPtr<0, CDBFbDatabase>(&proxy).native()), &native);
        EXPECT_EQ((CDBDatabaseProxyPtr<0, CDBFbDatabase>(nullptr).native()), nullptr);
    }
    EXPECT_EQ(count.destroyed.load(), 1);
}
