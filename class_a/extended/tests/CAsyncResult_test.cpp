#include "extended/CAsyncResult.h"
#include "extended/CExQueueFull.h"
#include "extended/CExtAsyncResult.h"
#include "test_support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

TEST(CAsyncResult, CopiesShareTheValueAndTheCompletion) {
    CAsyncResult<int> result(new int(1));
    CAsyncResult<int> copy(result);
    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        EXPECT_EQ(copy.wait(), 0);
        woken = true;
        EXPECT_EQ(*copy.get(), 42);
    });
    ACE_OS::sleep(ACE_Time_Value(0, 20000));
    EXPECT_FALSE(woken.load());
    *result.get() = 42;
    result.signal();
    waiter.join();
    EXPECT_TRUE(woken.load());
    // Completed once, passed by every later wait.
    EXPECT_EQ(result.wait(), 0);
}

TEST(CExtAsyncResult, CarriesSuccessAndTheExceptionChain) {
    hlx::test::CTestController controller;
    CExtAsyncResult<bool> result(new bool(false), &controller);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.exception()->size(), 0u);
    EXPECT_EQ(result.exception()->controller(), &controller);

    CExtAsyncResult<bool> copy(result);
    CExceptionFacade thread(&controller);
    thread.push(hlx::test::makePointer("inner"));
    thread.push(hlx::test::makePointer("outer", "why"));
    copy.setException(thread);
    copy.setSucceeded(true);
    thread.clear();

    EXPECT_TRUE(result.succeeded());
    ASSERT_EQ(result.exception()->size(), 2u);
    EXPECT_EQ(result.exception()->outer().text(), "outer (why)");

    // A copy that goes leaves the chain to the others.
    CExtAsyncResult<bool>::facade_ptr_t kept = result.exception();
    { CExtAsyncResult<bool> last(result); }
    EXPECT_EQ(kept->size(), 2u);
}

TEST(CExQueueFull, ClonesKeepTheType) {
    CExQueueFull full;
    full.setMessage(hlx::CMessage("Failed."));
    std::unique_ptr<hlx::CException> clone(full.clone());
    EXPECT_NE(dynamic_cast<CExQueueFull*>(clone.get()), nullptr);
    EXPECT_EQ(clone->text(), "Failed.");
}
