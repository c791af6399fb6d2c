/*
 * Checks that an event built on a transfer record presents itself as a "modify" of class
 * "transfer", that its text form puts the event's own keys beside those of the record, and that
 * stateEvent() picks such events out of generic event pointers, giving null for others and for an
 * empty pointer.
 */
#include "standard/CStringMap.h"
#include "tftp_interfaces/CState.h"
#include "tftp_interfaces/CStateEvent.h"

#include <gtest/gtest.h>

TEST(CStateEvent, IsAModifyEventOfTheTransferWithItsKeys) {
    // The id lies above 2147483647, so a conversion through a signed 32-bit number would show as a
    // negative instance.
    auto* state = new CState(4000000000u, CState::need_ack, hlx::CEndpoint("192.0.2.1:1234"), 1000000, 512);
    state->setReqFile("boot.img");
    const CStateEvent event(state);
    EXPECT_EQ(event.type(), "modify");
    EXPECT_EQ(event.eventClass(), "transfer");
    EXPECT_EQ(event.instance(), "4000000000");
    EXPECT_EQ(event.state(), state);

    hlx::CStringMap map;
    event.toStringMap(map);
    EXPECT_EQ(map.get("event_type"), "modify");
    EXPECT_EQ(map.get("event_class"), "transfer");
    EXPECT_EQ(map.get("event_instance"), "4000000000");
    EXPECT_EQ(map.get("event_sequence"), "0");
    EXPECT_TRUE(map.exists("event_time"));
    EXPECT_EQ(map.get("id"), "4000000000");
    EXPECT_EQ(map.get("req_file"), "boot.img");
    EXPECT_EQ(map.get("state"), "need_ack");
    // Five event keys and nineteen record keys; a key shared by both sets would make the sum
    // smaller.
    EXPECT_EQ(map.size(), 5u + 19u);
}

TEST(CStateEvent, WithoutARecordOnlyTheEventKeys) {
    const CStateEvent event(nullptr);
    EXPECT_EQ(event.instance(), "0");
    hlx::CStringMap map;
    event.toStringMap(map);
    EXPECT_EQ(map.size(), 5u);
}

TEST(CStateEvent, TellsTransferEventsFromOthers) {
    const CAppEventPtr transfer(new CStateEvent(new CState));
    const CAppEventPtr other(new CAppEvent("add", "account", 3));
    EXPECT_EQ(CStateEvent::stateEvent(transfer), transfer.get());
    EXPECT_EQ(CStateEvent::stateEvent(other), nullptr);
    EXPECT_EQ(CStateEvent::stateEvent(CAppEventPtr()), nullptr);
}
