/*
 * Checks how a packet's buffer is sized, cleared, built into datagrams and parsed back into a
 * request. For most of the parsing cases, parse() puts raw bytes into a packet, runs parseRequest
 * and turns the outcome into one line through describe(), so a table can compare plain text.
 * soil() first fills a buffer with plausible old options, which shows whether a parser or builder
 * depends on leftovers. Before parsing, a receiver either clears the buffer and then copies the
 * datagram in, or copies it and then calls setReceived with its length.
 */
#include "tftp_server/CTFTPPacket.h"
#include "tftp_server/CTFTPRequest.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// An option is printed when its has-flag is set, whatever its value, so "blksize=0" (sent, but
// zero) stays distinct from no blksize at all.
std::string describe(const CTFTPRequest& r) {
    std::string text = r.opcode().text() + " '" + r.fileName() + "' " + (r.binary() ? "binary" : "ascii");
    if (r.hasBlksize())
        text += " blksize=" + std::to_string(r.blksize());
    if (r.hasTimeout())
        text += " timeout=" + std::to_string(r.timeoutSeconds());
    if (r.hasTsize())
        text += " tsize=" + std::to_string(r.tsize());
    return text;
}

// Writes what a previous, larger datagram may have left: option texts that a parser reading too far
// would pick up.
void soil(CTFTPPacket& packet) {
    // The literals are split after a zero because "\0" followed by octal digits would be one
    // longer escape: "\077" is a question mark, not a zero and two sevens. The s suffix keeps the
    // embedded zeros.
    const std::string stale = "tsize\0"s
                              "77\0"s
                              "timeout\0"s
                              "9\0"s
                              "blksize\0"s
                              "999\0"s;
    // The 31-byte pattern repeats up to the last byte, so old options lie behind a datagram of
    // whatever length.
    for (uint32_t at = 0; at < packet.size(); ++at)
        packet.buffer()[at] = stale[at % stale.size()];
}

// Parses the datagram as the engine receives it, into a 516-byte buffer: once after a full clear and
// once into a soiled buffer that only setReceived tidies; both must agree. "refused" when parsing fails.
std::string parse(const std::string& datagram, std::string* bufferAfter = nullptr) {
    std::string results[2];
    for (int way = 0; way < 2; ++way) {
        CTFTPPacket packet(512);
        // A datagram longer than the 516-byte buffer is cut here, as a receive into that buffer
        // would cut it.
        const uint32_t length = std::min<uint32_t>(uint32_t(datagram.size()), packet.size());
        if (way == 0) {
            soil(packet);
            packet.clear();
        } else {
            soil(packet);
        }
        // The copy comes after clear() but before setReceived(), which tidies what lies behind the
        // datagram and so has to know where it ends.
        std::memcpy(packet.buffer(), datagram.data(), length);
        if (way == 1)
            packet.setReceived(length);
        CTFTPRequest request;
        results[way] = packet.parseRequest(request) ? describe(request) : "refused";
        // Taken after parsing, because parseRequest changes the buffer itself;
        // LowerCasesModeAndOptionsInPlace looks at these bytes.
        if (bufferAfter != nullptr && way == 0)
            *bufferAfter = std::string(packet.buffer(), length);
    }
    EXPECT_EQ(results[0], results[1]) << "zero-filled and received parses differ";
    return results[0];
}

} // namespace

// Mode and option names match in either case, and an option name matches by its beginning, so
// "blksizeX" sets blksize. Of two equal options the first wins. Mode "netascii" or a bare "n"
// gives ascii; other texts, even an empty one, give binary. An option whose value is missing
// counts as present with value 0.
TEST(CTFTPPacket, ParsesRequests) {
    // Together with the two opcode bytes these 514 letters fill the 516-byte buffer exactly. The
    // parsed name has 513 of them: the buffer's last byte does not become part of the name.
    const std::string filler(514, 'a');
    // Numbers stop at a limit instead of wrapping: tsize at 9223372036854775807, blksize at
    // 4294967295. A timeout of 5000 seconds would be 5000000000 microseconds, more than 32 bits
    // hold, so it becomes 4294 whole seconds. Reading stops at the first character that is not a
    // digit, so "12ab" gives 12, and a negative value gives 0.
    const struct {
        const char* what;
        std::string datagram;
        // Empty texts between options are tolerated up to a point. After "octet" and its own zero,
        // four more zeros still let blksize be found, while a fifth ends the parsing and the
        // option is ignored. The request itself is still accepted with what was read before.
        std::string expected;
    } cases[] = {
        {"capitals in mode and option",
         "\0\1file.txt\0NetASCII\0BLKSIZE\0"s
         "1024\0"s,
         "rrq 'file.txt' ascii blksize=1024"},
        {"plain write", "\0\2up/Load.BIN\0octet\0"s, "wrq 'up/Load.BIN' binary"},
        {"all three",
         "\0\1f\0octet\0tsize\0"s
         "0\0timeout\0"s
         "5\0blksize\0"s
         "1428\0"s,
         "rrq 'f' binary blksize=1428 timeout=5 tsize=0"},
        {"upper-case names",
         "\0\1f\0OCTET\0TSIZE\0"s
         "12\0Timeout\0"s
         "2\0"s,
         "rrq 'f' binary timeout=2 tsize=12"},
        {"first of two",
         "\0\1f\0octet\0blksize\0"s
         "1024\0blksize\0"s
         "2048\0"s,
         "rrq 'f' binary blksize=1024"},
        {"prefix match",
         "\0\1f\0octet\0blksizeX\0"s
         "2048\0"s,
         "rrq 'f' binary blksize=2048"},
        {"unknown option skipped",
         "\0\1f\0octet\0windowsize\0"s
         "8\0blksize\0"s
         "1024\0"s,
         "rrq 'f' binary blksize=1024"},
        {"letters read as 0", "\0\1f\0octet\0timeout\0abc\0"s, "rrq 'f' binary timeout=0"},
        {"digits up to a letter",
         "\0\1f\0octet\0blksize\0"s
         "12ab\0"s,
         "rrq 'f' binary blksize=12"},
        {"blanks and a sign", "\0\1f\0octet\0blksize\0 +42\0"s, "rrq 'f' binary blksize=42"},
        {"negative becomes 0", "\0\1f\0octet\0blksize\0-5\0"s, "rrq 'f' binary blksize=0"},
        {"tsize beyond 32 bits",
         "\0\2f\0octet\0tsize\0"s
         "3221225472\0"s,
         "wrq 'f' binary tsize=3221225472"},
        {"tsize beyond 64 bits",
         "\0\2f\0octet\0tsize\0"s
         "99999999999999999999999\0"s,
         "wrq 'f' binary tsize=9223372036854775807"},
        {"blksize beyond 32 bits",
         "\0\1f\0octet\0blksize\0"s
         "99999999999\0"s,
         "rrq 'f' binary blksize=4294967295"},
        {"timeout beyond 32 bits of us",
         "\0\1f\0octet\0timeout\0"s
         "5000\0"s,
         "rrq 'f' binary timeout=4294"},
        {"other mode texts are binary", "\0\1f\0mail\0"s, "rrq 'f' binary"},
        {"mode n is ascii", "\0\1f\0N\0"s, "rrq 'f' ascii"},
        {"empty mode",
         "\0\1f\0\0blksize\0"s
         "1024\0"s,
         "rrq 'f' binary blksize=1024"},
        {"value without its zero",
         "\0\1f\0octet\0blksize\0"s
         "1468"s,
         "rrq 'f' binary blksize=1468"},
        {"name without value", "\0\1f\0octet\0blksize"s, "rrq 'f' binary blksize=0"},
        {"name without its zero", "\0\1pxelinux.0"s, "rrq 'pxelinux.0' binary"},
        {"nothing after the opcode", "\0\1"s, "rrq '' binary"},
        {"four empty texts",
         "\0\1f\0octet\0\0\0\0\0blksize\0"s
         "1024\0"s,
         "rrq 'f' binary blksize=1024"},
        {"five empty texts",
         "\0\1f\0octet\0\0\0\0\0\0blksize\0"s
         "1024\0"s,
         "rrq 'f' binary"},
        {"budget spent between options",
         "\0\1f\0octet\0timeout\0"s
         "1\0\0\0\0\0\0blksize\0"s
         "1024\0"s,
         "rrq 'f' binary timeout=1"},
        {"name fills the buffer", "\0\1"s + filler, "rrq '" + filler.substr(0, 513) + "' binary"},
        {"longer than the buffer", "\0\1"s + filler + "\0octet\0"s, "rrq '" + filler.substr(0, 513) + "' binary"},
        {"no opcode", "\0"s, "refused"},
        {"empty", ""s, "refused"},
        {"opcode 0", "\0\0f\0octet\0"s, "refused"},
        {"data", "\0\3f\0octet\0"s, "refused"},
        {"ack", "\0\4f\0octet\0"s, "refused"},
        {"error", "\0\5f\0octet\0"s, "refused"},
        {"oack",
         "\0\6blksize\0"s
         "512\0"s,
         "refused"},
        {"opcode 7", "\0\7f\0octet\0"s, "refused"},
        {"opcode 257", "\1\1f\0octet\0"s, "refused"},
    };
    // Opcodes other than 1 and 2 are refused, and both bytes count: "\1\1" is 257, not 1. A
    // datagram of one byte or none leaves zeros where the opcode belongs, which reads as opcode 0.
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.datagram), c.expected) << c.what;
}

TEST(CTFTPPacket, LowerCasesModeAndOptionsInPlace) {
    std::string after;
    parse("\0\1Boot/PXE.CFG\0NetASCII\0BLKSIZE\0"s
          "1024\0"s,
          &after);
    // The file name keeps its capitals, since case can matter in a path; the mode and the option
    // name are overwritten with lower case.
    EXPECT_EQ(after, "\0\1Boot/PXE.CFG\0netascii\0blksize\0"s
                     "1024\0"s);
}

TEST(CTFTPPacket, Opcodes) {
    CTFTPPacket packet(512);
    for (uint16_t code = 0; code <= 8; ++code) {
        packet.setOpcode(code);
        EXPECT_EQ(uint8_t(packet.buffer()[0]), 0);
        EXPECT_EQ(uint8_t(packet.buffer()[1]), code);
        // The setter writes whatever number it gets, but the getter knows codes up to 6, so 7 and
        // 8 read back as 0.
        EXPECT_EQ(packet.opcode().code(), code <= 6 ? code : 0u) << code;
    }
    // The block number goes out high byte first, in network order.
    packet.setBlock(0x1234);
    EXPECT_EQ(uint8_t(packet.buffer()[2]), 0x12);
    EXPECT_EQ(uint8_t(packet.buffer()[3]), 0x34);
    EXPECT_EQ(packet.block(), 0x1234);
    // The error code shares bytes 2 and 3 with the block number, so this overwrites the 0x1234 set
    // above.
    packet.setErrorCode(3);
    EXPECT_EQ(packet.errorCode().code(), 3u);
    EXPECT_EQ(packet.payload(), packet.buffer() + 4);
}

TEST(CTFTPPacket, AllocatesOnlyUsefulBuffers) {
    CTFTPPacket packet(512);
    ASSERT_TRUE(packet.valid());
    EXPECT_EQ(packet.size(), 516u);
    EXPECT_EQ(packet.payloadSize(), 512u);
    EXPECT_EQ(std::string(packet.buffer(), 516), std::string(516, '\0'));

    // The mark shows that a refused allocation leaves the old buffer and its content in place, not
    // merely its size.
    packet.buffer()[0] = 'x';
    // 512 is the smallest payload accepted, so one byte less is refused.
    EXPECT_FALSE(packet.allocate(511));
    EXPECT_FALSE(packet.allocate(0x80000000u));
    EXPECT_EQ(packet.size(), 516u);
    EXPECT_EQ(packet.buffer()[0], 'x');

    // A successful allocation replaces the buffer with a zeroed one: 1428 payload bytes plus the
    // 4-byte header make 1432.
    EXPECT_TRUE(packet.allocate(1428));
    EXPECT_EQ(packet.size(), 1432u);
    EXPECT_EQ(std::string(packet.buffer(), 1432), std::string(1432, '\0'));

    packet.release();
    EXPECT_FALSE(packet.valid());
    EXPECT_EQ(packet.size(), 0u);
}

TEST(CTFTPPacket, WithoutABufferEverythingIsEmpty) {
    // A payload of 100 is below the minimum, so the constructor leaves the packet without a
    // buffer.
    CTFTPPacket packet(100);
    CTFTPRequest request;
    // The request is one that could be built, so the zero from buildRequest below comes from the
    // missing buffer and not from the opcode.
    request.setOpcode(CTFTPOpcode::rrq);
    request.setBlksize(1024);
    EXPECT_FALSE(packet.valid());
    EXPECT_EQ(packet.size(), 0u);
    EXPECT_EQ(packet.payloadSize(), 0u);
    EXPECT_EQ(packet.opcode().code(), 0u);
    EXPECT_EQ(packet.block(), 0u);
    EXPECT_EQ(packet.errorCode().code(), 0u);
    EXPECT_EQ(packet.payload(), nullptr);
    EXPECT_EQ(packet.fileName(), "");
    EXPECT_EQ(packet.errorText(), "");
    EXPECT_EQ(packet.makeAck(1), 0u);
    EXPECT_EQ(packet.buildError(1, "x"), 0u);
    EXPECT_EQ(packet.buildOack(request), 0u);
    EXPECT_EQ(packet.buildRequest(request), 0u);
    EXPECT_FALSE(packet.parseRequest(request));
    EXPECT_FALSE(packet.parseOack(request));
    // These calls return nothing to check; the test is that they do not touch memory that is not
    // there.
    packet.setOpcode(1);
    packet.setBlock(1);
    packet.clear();
    packet.setReceived(10);
    packet.setFileName("f");
}

TEST(CTFTPPacket, BuildsOptionAcknowledgements) {
    CTFTPPacket packet(512);
    CTFTPRequest request;
    soil(packet);
    // Without options the datagram is just the opcode. The builder also zeroes behind it, as the
    // next two bytes show despite the soiling.
    EXPECT_EQ(packet.buildOack(request), 2u);
    EXPECT_EQ(std::string(packet.buffer(), 4), "\0\6\0\0"s);

    request.setBlksize(1428);
    // A tsize of 0 is still an option that was set, so it is acknowledged.
    request.setTsize(0);
    soil(packet);
    // 2 for the opcode, 8 and 5 for "blksize" and "1428", 6 and 2 for "tsize" and "0", each text
    // counted with its zero: 23. The remaining 493 of the 516 bytes must be zero.
    ASSERT_EQ(packet.buildOack(request), 23u);
    EXPECT_EQ(std::string(packet.buffer(), 23), "\0\6blksize\0"s
                                                "1428\0tsize\0"s
                                                "0\0"s);
    EXPECT_EQ(std::string(packet.buffer() + 23, 493), std::string(493, '\0'));

    request.setTsize(5368709120u);
    // Set in microseconds but sent in whole seconds, so 2500000 goes out as 2.
    request.setTimeout(2500000);
    const std::string expected = "\0\6blksize\0"s
                                 "1428\0tsize\0"s
                                 "5368709120\0timeout\0"s
                                 "2\0"s;
    ASSERT_EQ(packet.buildOack(request), expected.size());
    EXPECT_EQ(std::string(packet.buffer(), expected.size()), expected);

    CTFTPRequest read;
    ASSERT_TRUE(packet.parseOack(read));
    // parseOack fills in options alone: opcode, file name and mode keep the defaults of a fresh
    // request.
    EXPECT_EQ(describe(read), "0 '' ascii blksize=1428 timeout=2 tsize=5368709120");
    packet.setOpcode(CTFTPOpcode::ack);
    EXPECT_FALSE(packet.parseOack(read));
}

TEST(CTFTPPacket, BuildsErrorsAndAcknowledgements) {
    CTFTPPacket packet(512);
    soil(packet);
    // An empty message adds nothing to the length, not even its zero, although zeros follow in the
    // buffer.
    ASSERT_EQ(packet.buildError(1, ""), 4u);
    EXPECT_EQ(std::string(packet.buffer(), 6), "\0\5\0\1\0\0"s);

    // The code is cut to 16 bits, so 0x10002 is sent as 2. The length is 4 + 15 characters + 1
    // zero = 20.
    ASSERT_EQ(packet.buildError(0x10002, "File not found."), 20u);
    EXPECT_EQ(std::string(packet.buffer(), 20), "\0\5\0\2File not found.\0"s);
    EXPECT_EQ(packet.errorCode().code(), 2u);
    EXPECT_EQ(packet.errorText(), "File not found.");

    const std::string longText(600, 'm');
    // Too long a message is shortened to fit: 516 - 4 leaves 512 bytes, which is 511 characters
    // and the closing zero at byte 515.
    ASSERT_EQ(packet.buildError(0, longText), 516u);
    EXPECT_EQ(packet.buffer()[515], '\0');
    EXPECT_EQ(packet.errorText(), longText.substr(0, 511));

    // Soiled so that the bytes behind the header are not zero; makeAck writes the four header
    // bytes and must leave the rest alone.
    soil(packet);
    const std::string before(packet.buffer() + 4, 512);
    ASSERT_EQ(packet.makeAck(0xfffe), 4u);
    EXPECT_EQ(std::string(packet.buffer(), 4), "\0\4\xff\xfe"s);
    EXPECT_EQ(std::string(packet.buffer() + 4, 512), before);
}

TEST(CTFTPPacket, BuildsRequestsThatParseBack) {
    CTFTPPacket packet(512);
    CTFTPRequest request;
    request.setOpcode(CTFTPOpcode::wrq);
    request.setFileName("cfg/Router-1.cfg");
    request.setBinary(false);
    request.setBlksize(8192);
    request.setTimeoutSeconds(4);
    request.setTsize(3221225472u);
    soil(packet);
    // The order here is blksize, timeout, tsize, unlike in buildOack, where tsize comes before
    // timeout.
    const std::string expected = "\0\2cfg/Router-1.cfg\0netascii\0blksize\0"s
                                 "8192\0timeout\0"s
                                 "4\0tsize\0"s
                                 "3221225472\0"s;
    ASSERT_EQ(packet.buildRequest(request), expected.size());
    EXPECT_EQ(std::string(packet.buffer(), expected.size()), expected);

    CTFTPRequest read;
    ASSERT_TRUE(packet.parseRequest(read));
    EXPECT_EQ(describe(read), describe(request));

    // Unlike an error text, a file name is not shortened, since that would ask for a different
    // file; the builder returns 0 instead.
    request.setFileName(std::string(600, 'f'));
    EXPECT_EQ(packet.buildRequest(request), 0u);
    // Back to a name that fits, so that the opcode is the one reason for the next refusal.
    request.setFileName("f");
    request.setOpcode(CTFTPOpcode::data);
    EXPECT_EQ(packet.buildRequest(request), 0u);
}

TEST(CTFTPPacket, TextsStopAtTheBuffersEnd) {
    // An outside buffer of exactly the datagram's size: reading past it would be caught.
    std::vector<char> request(16, 'x');
    request[0] = 0;
    request[1] = 1;
    // With an outside buffer the second argument is the whole size, header included, so 16 - 2 =
    // 14 characters remain. No zero ends them; the size does.
    EXPECT_EQ(CTFTPPacket(request.data(), uint32_t(request.size())).fileName(), std::string(14, 'x'));

    std::vector<char> bytes(16, 'x');
    std::memcpy(bytes.data(), "\0\5\0\1", 4);
    CTFTPPacket packet(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(packet.errorText(), std::string(12, 'x'));

    // 12 bytes follow the header, so 11 characters and a zero fit. The packet writes straight into
    // the vector, as its last byte shows.
    packet.setErrorText("a long message that does not fit");
    EXPECT_EQ(packet.errorText(), "a long mess");
    EXPECT_EQ(bytes.back(), '\0');
}

TEST(CTFTPPacket, AReceiveNeedsNoFullClear) {
    CTFTPPacket packet(65464);
    soil(packet);
    // The literal has ten characters; the eleventh byte copied is the string's own closing zero.
    std::memcpy(packet.buffer(), "\0\1f\0octet\0"s.data(), 11);
    packet.setReceived(11);
    EXPECT_EQ(std::string(packet.buffer() + 11, 16), std::string(16, '\0'));
    // setReceived zeroes 16 bytes behind the datagram and no more. Byte 27 still holds the first 9
    // of the stale "999", yet the parse below must find no options.
    EXPECT_NE(packet.buffer()[11 + 16], '\0');
    CTFTPRequest request;
    ASSERT_TRUE(packet.parseRequest(request));
    EXPECT_EQ(describe(request), "rrq 'f' binary");

    // A full clear lets the parsers read the whole buffer again.
    packet.clear();
    std::memcpy(packet.buffer(), "\0\1g\0octet\0"s.data(), 11);
    ASSERT_TRUE(packet.parseRequest(request));
    EXPECT_EQ(describe(request), "rrq 'g' binary");
}

TEST(CTFTPPacket, FindsOptionsByPrefix) {
    const std::string area = "x\0blksizefoo\0"s
                             "7\0"s;
    // The result points into the given area, at the start of the matching text: "x" and its zero
    // take the first two bytes.
    EXPECT_EQ(CTFTPPacket::findOption(area.data(), int32_t(area.size()), "blksize"), area.data() + 2);
    EXPECT_EQ(CTFTPPacket::findOption(area.data(), int32_t(area.size()), "tsize"), nullptr);
    EXPECT_EQ(CTFTPPacket::findOption(area.data(), 0, "blksize"), nullptr);
    EXPECT_EQ(CTFTPPacket::findOption(nullptr, 10, "blksize"), nullptr);
    // The name must end before the area's last byte.
    EXPECT_EQ(CTFTPPacket::findOption("blksize", 7, "blksize"), nullptr);
    EXPECT_NE(CTFTPPacket::findOption("blksize", 8, "blksize"), nullptr);
}
