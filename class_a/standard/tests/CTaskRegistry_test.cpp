/*
 * Checks that CTaskRegistry ties a name to the calling thread and finds it again by thread id.
 * registerTask() and deregisterTask() act on the thread that calls them, while taskName() takes
 * any id and answers "unregistered-task" for one it does not know. A thread must deregister before
 * it can take another name.
 */
#include "platform/thread_id.h"
#include "standard/CTaskRegistry.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>

using hlx::test::caught;

TEST(CTaskRegistry, MapsThreadsToTheirNames) {
    CTaskRegistryPtr registry(new CTaskRegistry);
    const uint32_t self = hlx::platform::threadId();
    EXPECT_EQ(registry->taskName(self), "unregistered-task");

    registry->registerTask("master");
    uint32_t workerId = 0;
    // The worker registers through its own copy of the pointer. join() makes sure that the id is
    // written and the name stored before the main thread reads them.
    std::thread([&, copy = registry]() mutable {
        workerId = hlx::platform::threadId();
        copy->registerTask("async-log");
    }).join();

    EXPECT_EQ(registry->taskName(self), "master");
    EXPECT_EQ(registry->taskName(workerId), "async-log");
    EXPECT_EQ(registry->taskName(0), "unregistered-task");
}

TEST(CTaskRegistry, DoubleRegistrationThrowsAndKeepsTheFirstName) {
    CTaskRegistryPtr registry(new CTaskRegistry);
    const uint32_t self = hlx::platform::threadId();
    registry->registerTask("first");

    // The refused call must leave the first name in place, which the last check of this test
    // confirms.
    hlx::CException e = caught([&] { registry->registerTask("second"); });
    EXPECT_EQ(e.text(), "Failed to register thread " + std::to_string(self) +
                            " with name second in the task registry. (Task already registered.)");
    EXPECT_EQ(e.where(), "CTaskRegistry::registerTask");
    EXPECT_EQ(e.module(), "standard");
    EXPECT_EQ(e.severity(), hlx::CException::error);
    EXPECT_EQ(e.errorCode(), 0u);
    EXPECT_EQ(e.object(), registry.get());
    EXPECT_EQ(registry->taskName(self), "first");
}

TEST(CTaskRegistry, DeregisterAndRegisterAgain) {
    CTaskRegistryPtr registry(new CTaskRegistry);
    const uint32_t self = hlx::platform::threadId();

    // Deregistering without a registration is an error, not a silent no-op.
    hlx::CException e = caught([&] { registry->deregisterTask(); });
    EXPECT_EQ(e.text(), "Failed to de-register thread " + std::to_string(self) +
                            " from the task registry. (Task not registered.)");
    EXPECT_EQ(e.where(), "CTaskRegistry::deregisterTask");

    registry->registerTask("one");
    registry->deregisterTask();
    EXPECT_EQ(registry->taskName(self), "unregistered-task");
    registry->registerTask("two");
    EXPECT_EQ(registry->taskName(self), "two");
}
