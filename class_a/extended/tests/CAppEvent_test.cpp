/*
 * Checks what an application event records when it is built, how it writes itself into a string
 * map, and what a copy and a reset keep. Each test builds its own events and shares no state with
 * the others.
 */
#include "extended/CAppEvent.h"
#include "platform/thread_id.h"
#include "standard/CStringMap.h"

#include <gtest/gtest.h>
#include <thread>

TEST(CAppEvent, KindNamesAreFixedObjects) {
    const std::pair<const std::string& (*)(), const char*> cases[] = {
        {&CAppEvent::anyName, "*"},
        {&CAppEvent::subscriptionName, "subscription"},
        {&CAppEvent::configName, "config"},
        {&CAppEvent::beginTransName, "begin_trans"},
        {&CAppEvent::endTransName, "end_trans"},
        {&CAppEvent::prepareTransName, "prepare_trans"},
        {&CAppEvent::abortTransName, "abort_trans"},
        {&CAppEvent::addName, "add"},
        {&CAppEvent::delName, "del"},
        {&CAppEvent::modifyName, "modify"},
        {&CAppEvent::controlName, "control"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.first(), c.second);
        // Equal addresses on two calls show that the accessor refers to one lasting string, so a
        // reference to it can be kept.
        EXPECT_EQ(&c.first(), &c.first()) << c.second;
    }
}

TEST(CAppEvent, ConstructionStampsTimeSequenceAndThread) {
    const hlx::CTimeT before = hlx::CTimeT::now();
    const CAppEvent event(CAppEvent::modifyName(), "transfer", 42);
    EXPECT_EQ(event.type(), "modify");
    EXPECT_EQ(event.eventClass(), "transfer");
    EXPECT_EQ(event.instance(), "42");
    // The bounds are inclusive because two readings of the clock can be equal.
    EXPECT_GE(event.time(), before);
    EXPECT_LE(event.time(), hlx::CTimeT::now());
    EXPECT_EQ(event.sequence(), 0u);
    EXPECT_EQ(event.creatorThread(), hlx::platform::threadId());

    uint32_t otherThread = 0;
    // The join comes before otherThread is read, so the write in the thread is finished by then.
    std::thread([&] { otherThread = CAppEvent("add", "domain", "d1").creatorThread(); }).join();
    EXPECT_NE(otherThread, event.creatorThread());
    EXPECT_EQ(CAppEvent("add", "domain", -7).instance(), "-7");
    EXPECT_EQ(CAppEvent("add", "domain", "d1").instance(), "d1");
}

TEST(CAppEvent, TextFormReplacesItsKeysAndKeepsOthers) {
    CAppEvent event(CAppEvent::modifyName(), "transfer", 42);
    hlx::CStringMap map;
    map.set("event_type", "old");
    map.set("state", "need_ack");
    event.toStringMap(map);
    // Five event keys and "state" make six: the old "event_type" was replaced, not added to.
    EXPECT_EQ(map.size(), 6u);
    EXPECT_EQ(map.get("event_type"), "modify");
    EXPECT_EQ(map.get("event_class"), "transfer");
    EXPECT_EQ(map.get("event_instance"), "42");
    EXPECT_EQ(map.get("event_time"), event.time().dateUTC());
    EXPECT_EQ(map.get("event_sequence"), "0");
    EXPECT_EQ(map.get("state"), "need_ack");

    // 4000000000 is above 2147483647, the largest signed 32-bit value, so a signed conversion
    // would show up as a negative number.
    event.setSequence(4000000000u);
    event.toStringMap(map);
    EXPECT_EQ(map.get("event_sequence"), "4000000000");
    EXPECT_EQ(map.count("event_sequence"), 1u);
}

TEST(CAppEvent, CopyAndReset) {
    CAppEvent event("config", "setting", "tftp.timeout");
    event.setSequence(9);
    const CAppEvent copy(event);
    EXPECT_EQ(copy.type(), "config");
    EXPECT_EQ(copy.instance(), "tftp.timeout");
    EXPECT_EQ(copy.time(), event.time());
    EXPECT_EQ(copy.sequence(), 9u);
    EXPECT_EQ(copy.creatorThread(), event.creatorThread());

    event.reset();
    EXPECT_EQ(event.type(), "");
    EXPECT_EQ(event.eventClass(), "");
    EXPECT_EQ(event.instance(), "");
    EXPECT_EQ(event.time(), 0);
    EXPECT_EQ(event.creatorThread(), 0u);
    // The reset clears the names, the time and the thread but leaves the sequence number.
    EXPECT_EQ(event.sequence(), 9u);
    hlx::CStringMap map;
    event.toStringMap(map);
    EXPECT_EQ(map.get("event_time"), hlx::CTimeT(0).dateUTC());
}
