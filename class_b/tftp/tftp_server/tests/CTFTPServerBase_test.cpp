/*
 * Checks the engine's queue of transfers ordered by due time, and the base routines that pick,
 * retire, publish and abort transfers. CTestServer opens the base's inner routines and admits
 * transfers directly, while fakes for controller, file manager and publisher record what the base
 * does. The queue owns each transfer, and the peer table merely points to it, so an entry must not
 * be used after its transfer has left the queue. The returned state pointer lets a test inspect a
 * transfer's state even after it has retired.
 */
#include "standard/CGuard.h"
#include "test_support/hlx_test.h"
#include "tftp_interfaces/CStateEvent.h"
#include "tftp_interfaces/testing/CFakeFDManager.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"
#include "tftp_server/CTFTPServerBase.h"
#include "tftp_server/CTransferQueue.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using hlx::test::CFakeFDManager;
using hlx::test::CFakeTFTPController;

namespace {

// The engine's view of its base, with the routines opened for the tests.
class CTestServer : public CTFTPServerBase {
public:
    using CTFTPServerBase::_managerForFile;
    using CTFTPServerBase::_nextTransfer;
    using CTFTPServerBase::_publishState;
    using CTFTPServerBase::CTFTPServerBase;

    // Queues a transfer as admission does: table and queue, due at the given time.
    CStatePtr admit(uint32_t id, CState::TransferState state, const std::string& peer, int64_t due = 0) {
        // Takes no lock, so call it before another thread uses the server. Each transfer needs its
        // own peer address, because a second one with the same peer would replace the first in the
        // table.
        CStatePtr transfer(new CState(id, state, hlx::CEndpoint(peer), 1000000, 512));
        auto record = std::make_unique<CTransfer>();
        record->state = transfer;
        record->peer = CPeerAddress(transfer.get()->peer());
        record->running = true;
        // push takes over the record, so the table entry below has to use the pointer it returns.
        CTransfer* queued = m_deadlineQueue.push(std::move(record), due);
        m_transfers[queued->peer] = queued;
        return transfer;
    }

    // The test stays the owner: one test passes an object it deletes itself, another passes one on
    // the stack.
    void setPublisher(CIUDPPublisher* publisher) { m_udpPublisher = CUDPPublisherPtr(publisher); }
    void setDefaultManager(CITFTPFDManager* manager) { m_defaultManager = manager; }
    CTransferQueue& queue() { return m_deadlineQueue; }
    transfer_map_t& transfers() { return m_transfers; }
    hlx::CNRMutex& lock() { return m_transferLock; }
};

// Keeps each published event for inspection and can be told to fail. The remaining overrides are
// empty because the tests do not depend on them.
class CRecordingPublisher : public CIUDPPublisher {
public:
    struct CCall {
        CAppEventPtr event;
        uint32_t transferId;
    };

    bool publish(CAppEventPtr event, uint32_t transferId) override {
        // Recorded before the failure is raised, so a failed attempt shows up in calls as well.
        calls.push_back({event, transferId});
        if (fails)
            HLX_THROW("CRecordingPublisher::publish", HLX_MSG("Cannot publish event."), HLX_MSG("Publisher is down."));
        return true;
    }
    void subscribe(const hlx::CEndpoint&, const std::string&, const std::string&) override {}
    void unsubscribe(const hlx::CEndpoint&) override {}
    void archiveCount(hlx::CStringMap&) override {}
    void reserved() override {}
    void clearArchive() override {}

    bool fails = false;
    std::vector<CCall> calls;
};

// Opens a file of the fake manager for the transfer, as admission would.
void openFor(CFakeFDManager& manager, const CStatePtr& transfer, const std::string& file) {
    manager.setFile(file, "data");
    transfer.get()->setFile(file);
    transfer.get()->setManager(&manager);
    transfer.get()->setDescriptor(manager.open(transfer));
    manager.clearCalls();
}

} // namespace

TEST(CTransferQueue, TheEarliestDueTimeComesFirstAndTiesGoByNumber) {
    CTransferQueue queue;
    auto make = [&](uint32_t id, int64_t due) {
        auto transfer = std::make_unique<CTransfer>();
        transfer->state = new CState(id, CState::need_ack, hlx::CEndpoint("10.0.0.1:1"), 1000000, 512);
        // The queue owns the transfer from here on; the raw pointer returned stays usable while
        // the transfer is queued.
        return queue.push(std::move(transfer), due);
    };
    CTransfer* late = make(1, 3000);
    CTransfer* early = make(2, 1000);
    CTransfer* tieHigh = make(9, 2000);
    CTransfer* tieLow = make(4, 2000);
    EXPECT_EQ(queue.size(), 4u);
    EXPECT_EQ(queue.front(), early);

    // A new due time moves the transfer at once.
    queue.reschedule(*early, 5000);
    EXPECT_EQ(queue.front(), tieLow);
    queue.reschedule(*late, 500);
    EXPECT_EQ(queue.front(), late);

    std::vector<CTransfer*> order;
    while (!queue.empty())
        order.push_back(queue.pop().release());
    EXPECT_EQ(order, (std::vector<CTransfer*>{late, tieLow, tieHigh, early}));
    for (CTransfer* transfer : order)
        delete transfer;
    EXPECT_EQ(queue.pop(), nullptr);
}

// Due time and number together form the key. When both are equal the later one gets a slightly
// later due time, so neither transfer is lost.
TEST(CTransferQueue, EqualKeysAreKeptApart) {
    CTransferQueue queue;
    auto make = [&](int64_t due) {
        auto transfer = std::make_unique<CTransfer>();
        transfer->state = new CState(7, CState::need_ack, hlx::CEndpoint("10.0.0.1:1"), 1000000, 512);
        return queue.push(std::move(transfer), due);
    };
    CTransfer* first = make(100);
    CTransfer* second = make(100);
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.front(), first);
    EXPECT_GT(second->due, first->due);
    // Moving the first onto the second's exact time collides again; this time the first has to
    // give way and lands behind.
    queue.reschedule(*first, second->due);
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.front(), second);
}

// due is when a transfer wants service, queuedAt is the time it is filed under. They may differ
// after postpone(), and settle() brings them together once the filing time is reached.
TEST(CTransferQueue, APostponedTransferKeepsItsPlaceUntilItComesFirst) {
    CTransferQueue queue;
    auto make = [&](uint32_t id, int64_t due) {
        auto transfer = std::make_unique<CTransfer>();
        transfer->state = new CState(id, CState::need_ack, hlx::CEndpoint("10.0.0.1:1"), 1000000, 512);
        return queue.push(std::move(transfer), due);
    };
    CTransfer* a = make(1, 1000);
    CTransfer* b = make(2, 2000);
    CTransfer* c = make(3, 3000);

    // A later time is only noted: the order by filing stays, and the transfer knows when it is due.
    queue.postpone(*a, 2500);
    EXPECT_EQ(queue.front(), a);
    EXPECT_EQ(a->due, 2500);
    EXPECT_EQ(a->queuedAt, 1000);
    // Before its filing time nothing moves; then settling moves it behind b, where its time puts it.
    EXPECT_EQ(queue.settle(999), a);
    EXPECT_EQ(a->queuedAt, 1000);
    EXPECT_EQ(queue.settle(1000), b);
    EXPECT_EQ(a->queuedAt, 2500);
    EXPECT_EQ(queue.size(), 3u);

    // An earlier time moves it at once.
    queue.postpone(*c, 500);
    EXPECT_EQ(queue.front(), c);
    EXPECT_EQ(c->due, 500);
    EXPECT_EQ(c->queuedAt, 500);

    // Put off twice before it comes first: it lands at the last time.
    queue.postpone(*c, 2600);
    queue.postpone(*c, 2700);
    queue.postpone(*b, 2800);
    std::vector<CTransfer*> order;
    // With the largest possible time no filing time lies ahead, so each transfer returned must
    // already be filed under its real due time. An empty queue gives null and ends the loop.
    while (CTransfer* first = queue.settle(INT64_MAX)) {
        order.push_back(first);
        EXPECT_EQ(first->queuedAt, first->due);
        queue.pop().release();
    }
    EXPECT_EQ(order, (std::vector<CTransfer*>{a, c, b}));
    for (CTransfer* transfer : order)
        delete transfer;
}

TEST(CTFTPServerBase, NextTransferLooksPastATransferThatWasPutOff) {
    CFakeTFTPController controller;
    CTestServer server(&controller);
    server.admit(1, CState::need_ack, "192.0.2.1:1001", 100);
    const CStatePtr second = server.admit(2, CState::need_ack, "192.0.2.1:1002", 200);
    server.queue().postpone(*server.queue().front(), 5000);

    // The first one is filed as due at 100 but waits until 5000; the second is the one due at 250.
    CTransfer* next = server._nextTransfer(250);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->state.get(), second.get());
    // Both transfers are now put off, to 5000 and 6000, so at 4999 nothing is due, yet both stay
    // queued.
    server.queue().postpone(*next, 6000);
    EXPECT_EQ(server._nextTransfer(4999), nullptr);
    EXPECT_EQ(server.queue().size(), 2u);
}

TEST(CTFTPServerBase, NextTransferOfAnEmptyQueueIsNull) {
    CFakeTFTPController controller;
    CTestServer server(&controller);
    EXPECT_EQ(server._nextTransfer(0), nullptr);
    EXPECT_TRUE(server.queue().empty());
}

// Complete transfers at the front are closed, published and removed while looking for the next one
// to serve.
TEST(CTFTPServerBase, NextTransferRetiresCompleteOnesOnTheWay) {
    CFakeTFTPController controller;
    CTestServer server(&controller);
    auto* publisher = new CRecordingPublisher;
    server.setPublisher(publisher);
    CFakeFDManager manager;

    const CStatePtr done = server.admit(1, CState::complete, "192.0.2.1:1001", 100);
    const CStatePtr doneWithoutFile = server.admit(2, CState::complete, "192.0.2.1:1002", 200);
    const CStatePtr running = server.admit(3, CState::need_ack, "192.0.2.1:1003", 300);
    openFor(manager, done, "done.img");
    // A manager alone is no reason to close: without a descriptor there is nothing to give back.
    doneWithoutFile.get()->setManager(&manager);

    // Not due yet: the finished ones in front retire all the same.
    EXPECT_EQ(server._nextTransfer(299), nullptr);
    EXPECT_EQ(server.queue().size(), 1u);
    // The due time itself counts as due: null at 299, the transfer at 300.
    CTransfer* next = server._nextTransfer(300);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->state.get(), running.get());
    // It stays queued until servicing gives it its next place.
    EXPECT_EQ(server.queue().size(), 1u);
    // One close, for the transfer with a file.
    EXPECT_EQ(manager.calls(), std::vector<std::string>{"close"});
    EXPECT_EQ(done.get()->descriptor(), nullptr);
    // Retiring publishes the final state, with or without a file, in the order of the queue.
    ASSERT_EQ(publisher->calls.size(), 2u);
    EXPECT_EQ(publisher->calls[0].transferId, 1u);
    EXPECT_EQ(publisher->calls[1].transferId, 2u);
    delete publisher;
}

TEST(CTFTPServerBase, AQueueOfCompleteTransfersEmptiesToNull) {
    CFakeTFTPController controller;
    CTestServer server(&controller);
    CFakeFDManager manager;
    for (uint32_t id = 1; id <= 3; ++id)
        openFor(manager, server.admit(id, CState::complete, "10.0.0.1:" + std::to_string(2000 + id)),
                "f" + std::to_string(id));

    // One call retires the whole row of complete transfers, not just the first.
    EXPECT_EQ(server._nextTransfer(0), nullptr);
    EXPECT_TRUE(server.queue().empty());
    EXPECT_EQ(manager.openDescriptors(), 0u);
    EXPECT_TRUE(controller.log.chains().empty());
}

// A close that fails must not stop the engine or keep a dead transfer in the queue: the error goes
// to the log, the descriptor is dropped and the next transfer is handled.
TEST(CTFTPServerBase, AFailingCloseIsLoggedAndTheTransferStillRetires) {
    CFakeTFTPController controller;
    CTestServer server(&controller);
    CFakeFDManager manager;
    manager.failClose(EIO);
    const CStatePtr first = server.admit(1, CState::complete, "10.0.0.1:3001");
    const CStatePtr second = server.admit(2, CState::complete, "10.0.0.1:3002");
    openFor(manager, first, "a.img");
    openFor(manager, second, "b.img");

    EXPECT_NO_THROW(EXPECT_EQ(server._nextTransfer(0), nullptr));
    EXPECT_TRUE(server.queue().empty());
    EXPECT_EQ(first.get()->descriptor(), nullptr);
    EXPECT_EQ(second.get()->descriptor(), nullptr);
    // One attempt for each transfer; a failed close is not tried again.
    EXPECT_EQ(manager.calls(), (std::vector<std::string>{"close", "close"}));
    const auto chains = controller.log.chains();
    ASSERT_EQ(chains.size(), 2u);
    ASSERT_EQ(chains[0].size(), 1u);
    // Finding the text at position 0 means the message begins with it; the rest depends on the
    // file and the error.
    EXPECT_EQ(chains[0][0].rfind("Cannot close file '", 0), 0u) << chains[0][0];
    EXPECT_EQ(controller.exceptionFacade()->size(), 0u);
}

TEST(CTFTPServerBase, PublishStateHandsACopyAsATransferEvent) {
    CFakeTFTPController controller;
    CTestServer server(&controller);
    CFakeFDManager manager;
    const CStatePtr transfer = server.admit(77, CState::send_data, "[2001:db8::5]:4000");
    openFor(manager, transfer, "boot.img");
    transfer.get()->setStatus("running");

    // Without a publisher nothing happens.
    server._publishState(transfer);

    CRecordingPublisher publisher;
    server.setPublisher(&publisher);
    server._publishState(transfer);
    ASSERT_EQ(publisher.calls.size(), 1u);
    // This refers into the calls vector, so use it before the next publish, which may move the
    // vector's elements.
    const CAppEventPtr& event = publisher.calls[0].event;
    EXPECT_EQ(publisher.calls[0].transferId, 77u);
    EXPECT_EQ(event.get()->eventClass(), "transfer");
    EXPECT_EQ(event.get()->type(), "modify");
    EXPECT_EQ(event.get()->instance(), "77");
    const CState* copy = CStateEvent::stateEvent(event)->state();
    ASSERT_NE(copy, nullptr);
    // The event must carry its own state object: the engine goes on changing the transfer while a
    // subscriber may still read the event.
    EXPECT_NE(copy, transfer.get());
    EXPECT_EQ(copy->status(), "running");
    EXPECT_EQ(copy->peer(), transfer.get()->peer());
    // The transfer itself is untouched and keeps its file.
    EXPECT_NE(transfer.get()->descriptor(), nullptr);
    EXPECT_EQ(transfer.get()->state(), CState::send_data);

    publisher.fails = true;
    // The publisher's exception ends inside _publishState, so a broken publisher cannot stop a
    // transfer; message and reason are logged as one text.
    EXPECT_NO_THROW(server._publishState(transfer));
    const auto chains = controller.log.chains();
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0], std::vector<std::string>{"Cannot publish event. (Publisher is down.)"});
    // This transfer is still sending and is never retired here, so the test closes its file
    // itself.
    manager.close(transfer.get()->descriptor());
}

// Both arguments are changed in place. A known scheme is cut from the name; an unknown one is
// reported in the protocol, but the name stays whole and the result is null.
TEST(CTFTPServerBase, ManagerForFileSplitsAtTheFirstScheme) {
    CFakeTFTPController controller;
    CTestServer server(&controller);
    auto* plain = new CFakeFDManager;
    auto* x = new CFakeFDManager;
    auto* a = new CFakeFDManager;
    // The empty scheme and the default share one manager here, so "://x" and "x" give the same
    // result.
    controller.managers[""] = CTFTPFDManagerPtr(plain);
    controller.managers["x"] = CTFTPFDManagerPtr(x);
    controller.managers["a"] = CTFTPFDManagerPtr(a);
    server.setDefaultManager(plain);

    struct CCase {
        std::string name;
        CITFTPFDManager* manager;
        std::string nameAfter;
        std::string protocolAfter;
    };
    const std::vector<CCase> cases = {
        {"boot.img", plain, "boot.img", "keep"},
        {"dir/boot.img", plain, "dir/boot.img", "keep"},
        {"x://dir/boot.img", x, "dir/boot.img", "x"},
        {"X://dir/boot.img", nullptr, "X://dir/boot.img", "X"},
        {"a://b://c", a, "b://c", "a"},
        {"://boot.img", plain, "boot.img", ""},
        {"://x", plain, "x", ""},
        {"y://boot.img", nullptr, "y://boot.img", "y"},
        {"x:/boot.img", plain, "x:/boot.img", "keep"},
        {"x://", x, "", "x"},
    };
    for (const CCase& c : cases) {
        std::string name = c.name;
        // The marker shows whether the protocol was written: a name without a scheme leaves
        // "keep", while "://x" empties it.
        std::string protocol = "keep";
        EXPECT_EQ(server._managerForFile(name, protocol), c.manager) << c.name;
        EXPECT_EQ(name, c.nameAfter) << c.name;
        EXPECT_EQ(protocol, c.protocolAfter) << c.name;
    }

    // Without a manager for plain names they are not served.
    server.setDefaultManager(nullptr);
    std::string name = "boot.img";
    std::string protocol;
    EXPECT_EQ(server._managerForFile(name, protocol), nullptr);
    EXPECT_EQ(name, "boot.img");
}

TEST(CTFTPServerBase, AbortMarksARunningTransfer) {
    CFakeTFTPController controller;
    CTestServer server(&controller);
    const CStatePtr transfer = server.admit(5, CState::send_data, "10.0.0.2:5000");
    server.admit(6, CState::need_data, "10.0.0.3:5000");

    // An unknown number returns false and leaves the running transfers as they are.
    EXPECT_FALSE(server.abortTransfer(99));
    EXPECT_EQ(transfer.get()->state(), CState::send_data);

    EXPECT_TRUE(server.abortTransfer(5));
    EXPECT_EQ(transfer.get()->state(), CState::failed);
    // The failed state has no name of its own, so the reason has to be read from the status text.
    EXPECT_EQ(transfer.get()->stateName(), "unknown");
    EXPECT_EQ(transfer.get()->status(), "Transfer aborted");
    EXPECT_EQ(transfer.get()->error().text(), "undefined");
    // Aborting again still succeeds, because the transfer stays in the table until it is retired.
    EXPECT_TRUE(server.abortTransfer(5));

    // A transfer that has left the table can no longer be aborted.
    server.transfers().erase(CPeerAddress(transfer.get()->peer()));
    EXPECT_FALSE(server.abortTransfer(5));
}

TEST(CTFTPServerBase, AbortWaitsForTheEngineLock) {
    CFakeTFTPController controller;
    CTestServer server(&controller);
    const CStatePtr transfer = server.admit(8, CState::send_data, "10.0.0.2:6000");
    std::atomic<bool> done{false};
    // Declared outside the block so that it can be joined after the lock is released; joining
    // inside would wait forever for a thread that waits for the lock.
    std::thread console;
    {
        hlx::CGuard<hlx::CNRMutex> engine(server.lock());
        console = std::thread([&] {
            EXPECT_TRUE(server.abortTransfer(8));
            done = true;
        });
        // Gives the thread time to reach the lock. If it starts late the checks below still hold,
        // so a slow machine cannot make them fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done.load());
        EXPECT_EQ(transfer.get()->state(), CState::send_data);
    }
    console.join();
    EXPECT_TRUE(done.load());
    // Once the guard has gone the waiting abort runs to its end, and the state changes only then.
    EXPECT_EQ(transfer.get()->state(), CState::failed);
}
