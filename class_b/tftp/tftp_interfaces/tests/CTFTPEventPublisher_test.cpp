/*
 * Tests how transfer events get from a publisher to its subscribers. The publisher keeps one
 * subscriber per calling thread, so the tests register from short-lived threads to get several
 * entries. Publishing sends each subscriber's task a command that holds the event, and the
 * subscriber sees it only once that command runs: in drain() for the fake task, on the task's own
 * thread in the last test. Log lines and exception chains are read back from a fake controller.
 */
#include "ace_ext/CGeneralReactor.h"
#include "extended/CCommandQueueTask.h"
#include "extended/CExQueueFull.h"
#include "platform/thread_id.h"
#include "standard/CMREvent.h"
#include "test_support/hlx_test.h"
#include "tftp_interfaces/CCmdTFTPEvent.h"
#include "tftp_interfaces/CITFTPEventSubscriber.h"
#include "tftp_interfaces/CState.h"
#include "tftp_interfaces/CTFTPEventPublisher.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using hlx::test::caught;

namespace {

// A task that keeps the commands sent to it, or refuses them as a full queue does.
class CFakeTask : public CICommandQueueTask {
public:
    explicit CFakeTask(const std::string& name) : m_name(name) {}

    void sendCommand(CAsyncCommandPtr command) override {
        if (full)
            hlx::raise<CExQueueFull>(
                HLX_STATIC_SITE("CFakeTask::sendCommand"),
                HLX_MSG("Failed to send command '%1' to task '%2'.").push(command.get()->name()).push(m_name),
                HLX_MSG("Command queue overflow."));
        commands.push_back(command);
    }
    std::string taskName() override { return m_name; }
    bool deferCommand(CICommandQueueTaskHandler*, std::unique_ptr<CAsyncCommandPtr>&) override { return false; }
    uint32_t currentThreadIndex() override { return 0; }

    // Runs what was queued, as the task's thread would.
    void drain() {
        // Runs on the caller's thread. A command must not send another one to this task meanwhile,
        // since push_back could invalidate the loop's iterators.
        for (CAsyncCommandPtr& command : commands) {
            command.get()->execute(0);
            command.get()->complete();
        }
        commands.clear();
    }

    bool full = false;
    std::vector<CAsyncCommandPtr> commands;

private:
    std::string m_name;
};

class CRecordingSubscriber : public CITFTPEventSubscriber {
public:
    explicit CRecordingSubscriber(CICommandQueueTask* task) : CITFTPEventSubscriber(task) {}

    void onEvent(CAppEventPtr event) override {
        // Events arrive on a task's thread while the test may call seen() on its own, so both take
        // the lock.
        std::lock_guard<std::mutex> guard(m_lock);
        instances.push_back(event.get()->instance());
        threads.push_back(hlx::platform::threadId());
        // The event is recorded before the throw, so a failed delivery still appears in seen(),
        // but it does not signal the received event.
        if (fails)
            HLX_THROW("CRecordingSubscriber::onEvent", HLX_MSG("Cannot take event."), HLX_MSG("Test."));
        if (received != nullptr)
            received->signal();
    }

    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> guard(m_lock);
        return instances;
    }

    bool fails = false;
    // Optional and not owned: when set, it has to outlive the deliveries.
    hlx::CMREvent* received = nullptr;
    std::vector<std::string> instances;
    std::vector<uint32_t> threads;

private:
    std::mutex m_lock;
};

// Joins before it returns, so the steps of a test stay in order and references captured by the
// function remain valid.
void onOtherThread(const std::function<void()>& f) {
    std::thread(f).join();
}

CAppEventPtr transferEvent(uint32_t id) {
    auto* state = new CState;
    // The id becomes the event's instance text, by which the tests recognise an event after
    // delivery.
    state->setId(id);
    return CAppEventPtr(new CStateEvent(state));
}

std::vector<std::string> linesOf(hlx::test::CFakeTFTPController& controller) {
    std::vector<std::string> texts;
    for (const auto& line : controller.log.lines())
        texts.push_back(line.text);
    return texts;
}

} // namespace

TEST(CTFTPEventPublisher, RegistersOneSubscriberPerThread) {
    hlx::test::CFakeTFTPController controller;
    CTFTPEventPublisher publisher(&controller);
    CFakeTask firstTask("first-task");
    CFakeTask secondTask("second-task");
    CRecordingSubscriber first(&firstTask);
    CRecordingSubscriber second(&secondTask);

    publisher.registerSubscriber(&first);
    onOtherThread([&] { publisher.registerSubscriber(&second); });
    // The thread that registered the second subscriber has ended by now, yet its entry still
    // counts.
    EXPECT_EQ(publisher.subscriberCount(), 2u);
    const auto lines = controller.log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Registered event subscriber 'first-task'.");
    EXPECT_EQ(lines[0].severity, hlx::CException::debug);
    EXPECT_EQ(lines[0].module, "tftp_interfaces");
    EXPECT_EQ(lines[1].text, "Registered event subscriber 'second-task'.");

    // The calling thread is what may occur only once: this one holds the first subscriber, so it
    // is refused a different one as well.
    const hlx::CException e = caught([&] { publisher.registerSubscriber(&second); });
    EXPECT_EQ(e.message().formatted(), "Failed to register for application events.");
    EXPECT_EQ(hlx::CException(e).reason().formatted(), "This thread is already registered.");
    EXPECT_EQ(e.module(), "tftp_interfaces");
    EXPECT_EQ(e.where(), "CTFTPEventPublisher::registerSubscriber");
    EXPECT_EQ(e.severity(), hlx::CException::error);
    EXPECT_EQ(e.errorCode(), 0u);
    EXPECT_EQ(e.object(), &publisher);

    // The first registration of this thread stands.
    publisher.publish(transferEvent(3));
    secondTask.drain();
    EXPECT_EQ(second.seen(), std::vector<std::string>{"3"});
    // The first subscriber belongs to the publishing thread and is therefore passed over.
    EXPECT_TRUE(firstTask.commands.empty());
}

TEST(CTFTPEventPublisher, DeregistersOnlyTheCallingThread) {
    hlx::test::CFakeTFTPController controller;
    CTFTPEventPublisher publisher(&controller);
    CFakeTask task("sub-task");
    CRecordingSubscriber subscriber(&task);

    // Without an entry for this thread the call does nothing and does not log either.
    publisher.deregisterSubscriber();
    EXPECT_TRUE(controller.log.lines().empty());

    onOtherThread([&] { publisher.registerSubscriber(&subscriber); });
    publisher.deregisterSubscriber();
    EXPECT_EQ(publisher.subscriberCount(), 1u);
    // Drops the line of the registration above, so the comparison at the end sees only the last
    // pair of calls.
    controller.log.clear();

    // A new thread never inherits the entry of one that ended.
    onOtherThread([&] { publisher.deregisterSubscriber(); });
    EXPECT_EQ(publisher.subscriberCount(), 1u);

    // One subscriber may hold the entries of two threads. Removing this thread's entry leaves the
    // other, so the count goes from 1 to 2 and back to 1.
    publisher.registerSubscriber(&subscriber);
    publisher.deregisterSubscriber();
    EXPECT_EQ(publisher.subscriberCount(), 1u);
    EXPECT_EQ(linesOf(controller), (std::vector<std::string>{"Registered event subscriber 'sub-task'.",
                                                             "De-registered event subscriber 'sub-task'."}));
}

TEST(CTFTPEventPublisher, PublishingSkipsTheCallersOwnSubscriber) {
    hlx::test::CFakeTFTPController controller;
    CTFTPEventPublisher publisher(&controller);
    CFakeTask tasks[3] = {CFakeTask("a"), CFakeTask("b"), CFakeTask("c")};
    CRecordingSubscriber own(&tasks[0]);
    CRecordingSubscriber b(&tasks[1]);
    CRecordingSubscriber c(&tasks[2]);
    // Registered on the test's own thread, the one that publishes below, which makes this the
    // entry to be skipped.
    publisher.registerSubscriber(&own);
    onOtherThread([&] { publisher.registerSubscriber(&b); });
    onOtherThread([&] { publisher.registerSubscriber(&c); });

    const CAppEventPtr event = transferEvent(42);
    publisher.publish(event);
    EXPECT_TRUE(tasks[0].commands.empty());
    ASSERT_EQ(tasks[1].commands.size(), 1u);
    ASSERT_EQ(tasks[2].commands.size(), 1u);
    // The cast gives access to the subscriber and event that the command carries, which the
    // generic command type does not show here.
    auto* command = dynamic_cast<CCmdTFTPEvent*>(tasks[1].commands[0].get());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->name(), "tftp-event");
    EXPECT_EQ(command->subscriber(), &b);
    // Every command shares the one event.
    EXPECT_EQ(command->event().get(), event.get());

    tasks[1].drain();
    tasks[2].drain();
    EXPECT_EQ(b.seen(), std::vector<std::string>{"42"});
    EXPECT_EQ(c.seen(), std::vector<std::string>{"42"});
    EXPECT_TRUE(own.seen().empty());
}

TEST(CTFTPEventPublisher, AFullQueueIsLoggedAndTheOthersStillReceive) {
    hlx::test::CFakeTFTPController controller;
    CTFTPEventPublisher publisher(&controller);
    CFakeTask fullTask("full-task");
    CFakeTask okTask("ok-task");
    fullTask.full = true;
    CRecordingSubscriber missing(&fullTask);
    CRecordingSubscriber receiving(&okTask);
    // Both register on other threads, so neither is the publisher's own and both are due to
    // receive the event.
    onOtherThread([&] { publisher.registerSubscriber(&missing); });
    onOtherThread([&] { publisher.registerSubscriber(&receiving); });

    publisher.publish(transferEvent(7));
    okTask.drain();
    EXPECT_EQ(receiving.seen(), std::vector<std::string>{"7"});
    EXPECT_TRUE(missing.seen().empty());
    const auto chains = controller.log.chains();
    // One failed send makes one chain, whose text names command and task and adds the reason in
    // brackets.
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0], std::vector<std::string>{
                             "Failed to send command 'tftp-event' to task 'full-task'. (Command queue overflow.)"});
    // The stack was flushed.
    EXPECT_EQ(controller.exceptionFacade()->size(), 0u);
}

TEST(CCmdTFTPEvent, ASubscribersFailureStaysInTheCommand) {
    CFakeTask task("sub-task");
    CRecordingSubscriber subscriber(&task);
    subscriber.fails = true;
    CCmdTFTPEvent command(transferEvent(9), &subscriber);
    EXPECT_NO_THROW(command.execute(0));
    // The event did reach the subscriber, so the silence of execute() comes from a caught
    // exception and not from a skipped call.
    EXPECT_EQ(subscriber.seen(), std::vector<std::string>{"9"});

    // A command without a subscriber has nobody to deliver to and must run without an exception.
    CCmdTFTPEvent nobody(transferEvent(9), nullptr);
    EXPECT_NO_THROW(nobody.execute(0));
}

namespace {

using CTestQueue = CCommandQueueTask<hlx::CDefaultReactor>;

// Runs a function on a task's thread and waits for it.
class CCallCommand : public CAsyncCommand {
public:
    CCallCommand(std::function<void()> f, hlx::CMREvent& done)
        : CAsyncCommand("call"), m_f(std::move(f)), m_done(done) {}
    void execute(uint32_t) override { m_f(); }
    // The queue calls this after execute(), so a waiting thread wakes only when the function has
    // finished.
    void complete() override { m_done.signal(); }

private:
    std::function<void()> m_f;
    // Only a reference: the waiting side has to keep the event alive until it is signalled.
    hlx::CMREvent& m_done;
};

// Blocks until the function has run, which keeps the local event and the caller's captured
// variables valid. Calling it from the task's own thread would wait for a command that this thread
// itself has to run.
void onTask(CTestQueue& task, std::function<void()> f) {
    hlx::CMREvent done;
    task.sendCommand(CAsyncCommandPtr(new CCallCommand(std::move(f), done)));
    done.wait();
}

} // namespace

TEST(CTFTPEventPublisher, DeliversOnTheSubscribersTaskThread) {
    hlx::test::CFakeTFTPController controller;
    CTFTPEventPublisherPtr publisher = controller.eventPublisher();
    CTestQueue task(&controller, "subscriber-task", 1);
    ASSERT_EQ(task.run(), 0);
    CRecordingSubscriber subscriber(&task);
    hlx::CMREvent received;
    subscriber.received = &received;
    uint32_t taskThread = 0;
    // The entry belongs to the thread that registers, so this has to run on the task's thread.
    // Registered from the test's thread, the subscriber would be skipped by the publish calls
    // below.
    onTask(task, [&] {
        taskThread = hlx::platform::threadId();
        publisher->registerSubscriber(&subscriber);
    });

    // A failing subscriber does not stop its task: the next event still arrives.
    subscriber.fails = true;
    publisher->publish(transferEvent(1));
    // Sent through the same queue, the change takes its place behind event 1, which therefore
    // still fails. Set directly from here, it could come too early and would race with the task's
    // thread.
    onTask(task, [&] { subscriber.fails = false; });
    publisher->publish(transferEvent(2));
    // Only event 2 can end this wait, because event 1 throws before it signals.
    received.wait();
    // From the subscriber's own thread nothing is delivered to it.
    onTask(task, [&] { publisher->publish(transferEvent(3)); });
    // Only the thread that registered can remove its entry, so this too goes through the task, and
    // before the task stops.
    onTask(task, [&] { publisher->deregisterSubscriber(); });
    EXPECT_EQ(task.stop(), 0);

    EXPECT_EQ(subscriber.seen(), (std::vector<std::string>{"1", "2"}));
    // The task has stopped, so the list can be read without the lock.
    EXPECT_EQ(subscriber.threads, (std::vector<uint32_t>{taskThread, taskThread}));
    EXPECT_EQ(publisher->subscriberCount(), 0u);
    EXPECT_TRUE(controller.log.chains().empty());
}
