/*
 * Checks CMultiPtr, a table that holds one pointer for each thread, guarded here by a CNRMutex.
 * insert, get, exists and remove work on the calling thread's entry, whereas removeAll empties the
 * table for all threads. The table does not own the objects it points to. Most tests therefore
 * start short threads and join them before looking at the results.
 */
#include "platform/thread_id.h"
#include "standard/CMultiPtr.h"
#include "standard/CNRMutex.h"
#include "test_support/hlx_test.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace hlx;
using hlx::test::caught;

namespace {
using CTable = CMultiPtr<int*, CNRMutex>;

} // namespace

TEST(CMultiPtr, EachThreadSeesItsOwnEntry) {
    CTable table;
    int values[3] = {10, 20, 30};
    uint64_t sizes[3] = {};
    int seen[3] = {};
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;
    int removed = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&, i] {
            std::unique_lock<std::mutex> lock(m);
            // Lets the threads insert one after the other in the order of their numbers, so thread
            // i must see a table size of i + 1.
            cv.wait(lock, [&] { return turn == i; });
            sizes[i] = table.insert(&values[i]);
            ++turn;
            // Wakes all waiters because each waits for a different turn, and a single wake-up
            // could reach the wrong one.
            cv.notify_all();
            // Every thread reads its entry while all three exist.
            cv.wait(lock, [&] { return turn == 3; });
            seen[i] = *table.get();
            EXPECT_EQ(table.remove(), &values[i]);
            EXPECT_FALSE(table.exists());
            ++removed;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(sizes[0], 1u);
    EXPECT_EQ(sizes[1], 2u);
    EXPECT_EQ(sizes[2], 3u);
    EXPECT_EQ(seen[0], 10);
    EXPECT_EQ(seen[1], 20);
    EXPECT_EQ(seen[2], 30);
    EXPECT_EQ(removed, 3);
    // The main thread never inserted anything, so it has no entry at any time.
    EXPECT_FALSE(table.exists());
}

TEST(CMultiPtr, FailuresLeaveTheTableUnchanged) {
    CTable table;
    EXPECT_FALSE(table.exists());
    CException e = caught([&] { table.get(); });
    EXPECT_EQ(e.where(), "CMultiPtr::get");
    EXPECT_EQ(e.text(), "Failed to find in multi-pointer. (No Thread Local Storage.)");
    EXPECT_EQ(e.className(), "class hlx::CMultiPtr<int*, hlx::CNRMutex> *");
    EXPECT_EQ(e.object(), &table);
    EXPECT_EQ(e.file(), "class_a/standard/CMultiPtr.h");
    EXPECT_EQ(e.module(), "standard");

    e = caught([&] { table.remove(); });
    EXPECT_EQ(e.where(), "CMultiPtr::remove");
    EXPECT_EQ(e.text(), "Failed to remove multi-pointer. (No Thread Local Storage.)");

    int first = 1;
    int second = 2;
    EXPECT_EQ(table.insert(&first), 1u);
    e = caught([&] { table.insert(&second); });
    EXPECT_EQ(e.where(), "CMultiPtr::insert");
    // The text names the calling thread, so the expected id has to be taken on this same thread.
    EXPECT_EQ(e.text(), "Failed to insert multi-pointer for thread id " + std::to_string(platform::threadId()) +
                            ". (Thread Local Storage already exists.)");
    // The refused insert has not replaced the first pointer.
    EXPECT_EQ(table.get(), &first);

    // The lock was released on the way out.
    bool otherThread = true;
    // Needs another thread, since the owner of a CNRMutex can take it again. If the failed insert
    // had kept the lock, exists would block here. The flag starts as true, so false shows that the
    // call was made.
    std::thread([&] { otherThread = table.exists(); }).join();
    EXPECT_FALSE(otherThread);

    // get gives the stored pointer itself.
    table.get() = &second;
    EXPECT_EQ(table.remove(), &second);
    EXPECT_THROW(table.get(), CException);
}

TEST(CMultiPtr, NewThreadNeverInheritsADeadThreadsEntry) {
    CTable table;
    int value = 5;
    for (int i = 0; i < 10; ++i) {
        bool inherited = false;
        // Each thread ends without removing its entry, and the next one starts only after that,
        // when the system may hand out the same thread id again.
        std::thread([&] {
            inherited = table.exists();
            table.insert(&value);
        }).join();
        EXPECT_FALSE(inherited) << i;
    }
}

TEST(CMultiPtr, DestroyingTheTableLeavesTheObjects) {
    int* object = new int(3);
    {
        CTable table;
        table.insert(object);
    }
    // Reading the object after the table is gone shows that the table did not delete it; the test
    // does so itself.
    EXPECT_EQ(*object, 3);
    delete object;
}

TEST(CMultiPtr, RemoveAllHandsBackEveryThreadsEntry) {
    CTable table;
    int values[3] = {1, 2, 3};
    table.insert(&values[0]);
    // Both helper threads have ended before removeAll runs, yet their entries are still handed
    // back.
    std::thread([&] { table.insert(&values[1]); }).join();
    std::thread([&] { table.insert(&values[2]); }).join();

    std::vector<int*> removed = table.removeAll();
    ASSERT_EQ(removed.size(), 3u);
    // The sum 1 + 2 + 3 = 6 checks the contents without relying on the order in which the entries
    // come back.
    int sum = 0;
    for (int* value : removed)
        sum += *value;
    EXPECT_EQ(sum, 6);
    EXPECT_FALSE(table.exists());
    EXPECT_TRUE(table.removeAll().empty());
}
