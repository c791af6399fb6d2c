/*
 * Exercises the transfer record: its starting values, its key=value text in both directions,
 * copying, and the values derived from its fields. Several tests start from one fully populated
 * record, so that a field that gets lost or falls back to its default shows as a difference. The
 * text form does not carry every field, so a helper joins it with further fields into one string,
 * and comparing two such strings compares the records.
 */
#include "standard/CStringMap.h"
#include "test_support/hlx_test.h"
#include "tftp_interfaces/CState.h"
#include "tftp_interfaces/testing/CFakeFDManager.h"

#include <gtest/gtest.h>

namespace {

hlx::CEndpoint endpoint(const char* text) {
    return hlx::CEndpoint(text);
}

// A record with every field away from its default.
CState busyRecord() {
    CState state(42, CState::send_data, endpoint("192.0.2.7:3456"), 2500000, 1428);
    state.setRetransmits(3);
    state.setBlock(9);
    // 5 << 32 is 21474836480, so an offset narrowed to 32 bits anywhere on its way would come out
    // as 0.
    state.setOffset(int64_t{5} << 32);
    // Between 2^31 and 2^32: the value survives only while it is handled as unsigned or in more
    // than 32 bits.
    state.setTsize(3221225472u);
    state.setLastSent(CState::time_point(std::chrono::seconds(77)));
    state.setStartTime(hlx::CTimeT(946684800));
    state.setEof(true);
    // Binary and transmit are true in a new record, so false is the value that tells here.
    state.setBinary(false);
    state.setTransmit(false);
    state.setBlksizeAccepted(true);
    state.setTimeoutAccepted(true);
    state.setTsizeAccepted(true);
    state.setError(CTFTPError::diskFull);
    state.setStatus("Transfer aborted");
    state.setLocal(endpoint("[2001:db8::1]:69"));
    state.setOverwrite(true);
    state.setFile("/srv/tftp/cfg/r1.cfg");
    state.setRoot("/srv/tftp/");
    state.setReqFile("cfg/r1.cfg");
    state.setProtocol("file");
    return state;
}

// The fields that copies and the text form carry, as one comparable text (descriptor and manager apart).
std::string fields(const CState& s) {
    hlx::CStringMap map;
    s.toStringMap(map);
    // The "fd" text comes from the descriptor's address, and copies do not take the descriptor
    // over. Left in, a record and its copy would differ.
    map.erase("fd");
    return map.string() + "|" + std::to_string(s.retransmits()) + "|" +
           std::to_string(s.lastSent().time_since_epoch().count()) + "|" +
           std::to_string(s.created().time_since_epoch().count()) + "|" + std::to_string(s.blksizeAccepted()) +
           std::to_string(s.timeoutAccepted()) + std::to_string(s.tsizeAccepted()) + "|" +
           std::to_string(s.error().code()) + "|" + s.local().string() + "|" + s.root();
}

} // namespace

TEST(CState, MainConstructorStartsAFreshTransfer) {
    const CState state(17, CState::send_oack, endpoint("10.1.2.3:1069"), 3000000, 1024);
    EXPECT_EQ(state.id(), 17u);
    EXPECT_EQ(state.state(), CState::send_oack);
    EXPECT_EQ(state.peer(), endpoint("10.1.2.3:1069"));
    EXPECT_EQ(state.timeout(), 3000000u);
    EXPECT_EQ(state.blksize(), 1024u);
    // 255 is the code for "no error"; 0 would already be an error of the protocol.
    EXPECT_EQ(state.error().code(), 255u);
    EXPECT_TRUE(state.binary());
    EXPECT_TRUE(state.transmit());
    EXPECT_FALSE(state.eof());
    EXPECT_FALSE(state.overwrite());
    EXPECT_EQ(state.block(), 0u);
    EXPECT_EQ(state.offset(), 0);
    EXPECT_EQ(state.tsize(), 0u);
    EXPECT_EQ(state.retransmits(), 0u);
    EXPECT_EQ(state.lastSent(), CState::time_point{});
    // The creation time is stamped by the constructor, while lastSent() stays at the clock's epoch
    // until it is set.
    EXPECT_GT(state.created(), CState::time_point{});
    // The two seconds of tolerance cover a clock that ticks on between the construction and this
    // line.
    EXPECT_NEAR(double(state.startTime().value()), double(hlx::CTimeT::now().value()), 2.0);
    EXPECT_EQ(state.descriptor(), nullptr);
    EXPECT_EQ(state.manager(), nullptr);
    EXPECT_EQ(hlx::CStringMap(state.string()).get("state"), "send_oack");

    // A default record counts as complete, not as unknown.
    const CState fresh;
    EXPECT_EQ(fresh.state(), CState::complete);
    EXPECT_EQ(fresh.id(), 0u);
    EXPECT_EQ(fresh.timeout(), 0u);
}

TEST(CState, StateNamesCompareWholeTexts) {
    const struct {
        CState::TransferState state;
        const char* name;
    } cases[] = {
        {CState::need_ack, "need_ack"},
        {CState::need_data, "need_data"},
        {CState::send_ack, "send_ack"},
        {CState::send_oack, "send_oack"},
        {CState::send_data, "send_data"},
        {CState::failed, "unknown"},
        {CState::complete, "complete"},
        {CState::unknown, "unknown"},
        {static_cast<CState::TransferState>(1), "unknown"},
        {static_cast<CState::TransferState>(-1), "unknown"},
    };
    // A failed transfer has no name of its own and prints as "unknown", as do the cast values 1
    // and -1. Reading such a text back therefore gives unknown, and the failure can no longer be
    // told from it.
    for (const auto& c : cases) {
        EXPECT_EQ(CState::stateName(c.state), c.name) << c.state;
        CState state;
        state.setState(c.state);
        EXPECT_EQ(hlx::CStringMap(state.string()).get("state"), c.name) << c.state;
    }

    EXPECT_EQ(CState::stateFromName("need_data"), CState::need_data);
    EXPECT_EQ(CState::stateFromName("complete"), CState::complete);
    // Case, a trailing blank and a mere prefix each prevent a match, and no text leads to the
    // failed state.
    for (const char* other : {"Complete", "complete ", "need", "", "unknown", "failed"})
        EXPECT_EQ(CState::stateFromName(other), CState::unknown) << other;
}

TEST(CState, TextFormShowsEveryKey) {
    hlx::test::CFakeDescriptor descriptor("/srv/tftp/cfg/r1.cfg", false);
    CState state = busyRecord();
    state.setDescriptor(&descriptor);

    hlx::CStringMap map;
    // The map is not empty beforehand: the foreign key has to survive and the stale id has to be
    // replaced, so toStringMap() merges into what it is given.
    map.set("event_type", "modify");
    map.set("id", "stale");
    state.toStringMap(map);

    // Only the low 32 bits of the address are shown: a descriptor at 0x7f0012345678 would give
    // 0x12345678, which is 305419896. The number can label a descriptor but not lead back to it.
    const std::string fd = std::to_string(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&descriptor)));
    const struct {
        const char* key;
        std::string value;
    } expected[] = {
        {"blksize", "1428"},
        {"block", "9"},
        {"eof", "true"},
        {"event_type", "modify"},
        {"fd", fd},
        {"file", "/srv/tftp/cfg/r1.cfg"},
        {"id", "42"},
        {"ip", "192.0.2.7"},
        {"mode", "ascii"},
        {"offset", "21474836480"},
        {"operation", "receive"},
        {"overwrite", "true"},
        {"port", "3456"},
        {"protocol", "file"},
        {"req_file", "cfg/r1.cfg"},
        {"start_time", hlx::CTimeT(946684800).dateUTC()},
        {"state", "send_data"},
        {"status", "Transfer aborted"},
        {"timeout", "2500000"},
        {"tsize", "3221225472"},
    };
    // Comparing the sizes catches a key that the table does not list, which the lookups below
    // would miss.
    ASSERT_EQ(map.size(), std::size(expected));
    std::string lines;
    for (const auto& e : expected) {
        EXPECT_EQ(map.get(e.key), e.value) << e.key;
        // The table is sorted by key because string() writes its lines in that order. The event
        // type was put in by this test, so the record's own text lacks it.
        if (std::string(e.key) != "event_type")
            lines += std::string(e.key) + "=" + e.value + "\n";
    }
    EXPECT_EQ(state.string(), lines);

    state.setDescriptor(nullptr);
    EXPECT_EQ(hlx::CStringMap(state.string()).get("fd"), "0");
}

TEST(CState, ReadsItsTextBack) {
    const CState source = busyRecord();
    CState copy;
    EXPECT_TRUE(copy.fromString(source.string()));
    // Neither record has a descriptor, so both texts hold fd=0 and can be equal.
    EXPECT_EQ(copy.string(), source.string());
    EXPECT_EQ(copy.peer(), source.peer());

    CState v6;
    // Address and port are separate keys, so the IPv6 address stands without the brackets of the
    // endpoint form.
    v6.fromString("ip=2001:db8::5\nport=69\n");
    EXPECT_EQ(v6.peer(), endpoint("[2001:db8::5]:69"));
}

TEST(CState, MissingKeysTakeTheirDefaults) {
    CState state = busyRecord();
    const hlx::CEndpoint local = state.local();
    EXPECT_TRUE(state.fromString("file=a.bin\nunrelated=1\n"));
    EXPECT_EQ(state.file(), "a.bin");
    EXPECT_EQ(state.id(), 0u);
    EXPECT_EQ(state.tsize(), 0u);
    EXPECT_EQ(state.blksize(), 0u);
    EXPECT_EQ(state.timeout(), 0u);
    EXPECT_EQ(state.block(), 0u);
    EXPECT_EQ(state.offset(), 0);
    EXPECT_TRUE(state.eof());
    EXPECT_FALSE(state.overwrite());
    EXPECT_TRUE(state.binary());
    EXPECT_TRUE(state.transmit());
    // A text without a state gives unknown, unlike the complete of a default record.
    EXPECT_EQ(state.state(), CState::unknown);
    EXPECT_EQ(state.startTime(), 0);
    EXPECT_EQ(state.peer().port(), 0u);
    EXPECT_TRUE(state.peer().ip_address().isZero());
    EXPECT_EQ(state.reqFile(), "");
    EXPECT_EQ(state.protocol(), "");
    EXPECT_EQ(state.status(), "");
    // Fields without a key stay.
    EXPECT_EQ(state.retransmits(), 3u);
    EXPECT_EQ(state.error().code(), 3u);
    EXPECT_EQ(state.local(), local);
    EXPECT_TRUE(state.tsizeAccepted());

    const struct {
        const char* text;
        bool binary;
        bool transmit;
    } modes[] = {
        {"mode=binary\noperation=transmit\n", true, true},
        {"mode=Binary\noperation=Transmit\n", false, false},
        {"mode=ascii\noperation=receive\n", false, false},
        {"mode=\noperation=\n", true, true},
    };
    // A missing or empty value means binary and transmit. A value that is present has to match
    // exactly: "Binary" with a capital is read as ascii and "Transmit" as receive.
    for (const auto& m : modes) {
        state.fromString(m.text);
        EXPECT_EQ(state.binary(), m.binary) << m.text;
        EXPECT_EQ(state.transmit(), m.transmit) << m.text;
    }
}

TEST(CState, ANumberThatIsNoneChangesNothing) {
    CState state = busyRecord();
    const std::string before = fields(state);
    // 65536 is one more than a 16-bit block number can hold. The valid file and id stand before
    // it, so keys assigned one by one while parsing would leave the record half changed.
    hlx::test::caught([&] { state.fromString("file=x\nid=12\nblock=65536\n"); });
    hlx::test::caught([&] { state.fromString("file=x\ntsize=many\n"); });
    EXPECT_EQ(fields(state), before);
}

TEST(CState, CopiesLeaveDescriptorAndManagerBehind) {
    hlx::test::CFakeFDManager manager;
    hlx::test::CFakeDescriptor descriptor("f", true);
    CState source = busyRecord();
    source.setDescriptor(&descriptor);
    source.setManager(&manager);

    const CState copy(source);
    EXPECT_EQ(copy.descriptor(), nullptr);
    EXPECT_EQ(copy.manager(), nullptr);
    EXPECT_EQ(fields(copy), fields(source));

    hlx::test::CFakeFDManager otherManager;
    hlx::test::CFakeDescriptor otherDescriptor("g", true);
    CState target;
    target.setDescriptor(&otherDescriptor);
    target.setManager(&otherManager);
    // Assignment drops the target's own descriptor but keeps its manager, whereas a
    // copy-constructed record starts with neither.
    target = source;
    EXPECT_EQ(target.descriptor(), nullptr);
    EXPECT_EQ(target.manager(), &otherManager);
    EXPECT_EQ(fields(target), fields(source));

    target.setDescriptor(&otherDescriptor);
    const CState& alias = target;
    // Assigning a record to itself follows the same rule: the descriptor goes, the other fields
    // stay.
    target = alias;
    EXPECT_EQ(target.descriptor(), nullptr);
    EXPECT_EQ(fields(target), fields(source));

    // A reset also leaves the manager in place while the fields return to their defaults.
    target.reset();
    EXPECT_EQ(target.manager(), &otherManager);
    EXPECT_EQ(target.state(), CState::complete);
    EXPECT_EQ(target.file(), "");
    EXPECT_EQ(target.root(), "");
    EXPECT_TRUE(target.binary());
}

TEST(CState, DerivedValues) {
    CState state;
    state.setTimeout(2999999);
    // Part of a second is cut off, not rounded: 2999999 / 1000000 gives 2.
    EXPECT_EQ(state.timeoutSeconds(), 2u);
    state.setTimeoutSeconds(5);
    EXPECT_EQ(state.timeout(), 5000000u);
    // 5000 seconds would be 5000000000 microseconds, above the 32-bit limit of 4294967295. The
    // result stops at the last whole second that fits, 4294.
    state.setTimeoutSeconds(5000);
    EXPECT_EQ(state.timeout(), 4294000000u);

    state.setBlock(65535);
    // Block numbers have 16 bits, so 65535 + 1 wraps to 0 and a long transfer can go on.
    EXPECT_EQ(state.nextBlock(), 0u);
    state.setBlock(7);
    EXPECT_EQ(state.nextBlock(), 8u);

    // Receive is the inverse view of the transmit flag, so setting either one changes both
    // answers.
    state.setReceive(true);
    EXPECT_FALSE(state.transmit());
    EXPECT_TRUE(state.receive());
    state.setTransmit(true);
    EXPECT_FALSE(state.receive());
}

TEST(CState, SharedPointerDeletesWithTheLastCopy) {
    CStatePtr state(new CState(1, CState::send_data, endpoint("127.0.0.1:2000"), 1000000, 512));
    CStatePtr other = state;
    state = CStatePtr();
    EXPECT_EQ(other->id(), 1u);
    // The caller owns the deep copy, hence the unique_ptr around it.
    std::unique_ptr<CState> copy(other.deepCopy());
    EXPECT_EQ(copy->peer(), other->peer());
}
