#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Cuts one console reply into its records as its bytes arrive, however the reads split them. A line
// end followed by a line "-" ends a record of a multi-record reply (the next record then begins with
// the separator's line end); a line end followed by an empty line ends the last record and the reply.
// Bytes after the end of the reply, such as the zero padding of an enciphered stream, are kept but
// never cut.
class CRConsoleReplyParser {
public:
    // What a reply gives, by its last record coded "ack" with a message, or "nak".
    enum result_t : int32_t {
        kNoMessage = 0,
        kAckMessage = 1,
        kNak = 2,
    };
    using record_callback_t = std::function<void(const std::string& record)>;

    // Forgets the previous reply: its bytes, its result and its last message.
    void reset();

    // Appends the bytes and hands every record they complete to the callback, in order. True once the
    // reply is complete.
    bool add(const char* bytes, size_t count, const record_callback_t& onRecord);

    bool done() const { return m_done; }
    // The result of the last record that gave 1 or 2; a record that gives 0 never resets it.
    int32_t result() const { return m_result; }
    // The "message" of the last record coded "ack" or "nak".
    const std::string& lastMessage() const { return m_lastMessage; }
    // Whether the last record coded "ack" or "nak" was an ack.
    bool lastCodeWasAck() const { return m_lastCodeWasAck; }

    // A record's key=value lines: "nak" (in any letter case) gives 2, "ack" 1 when it has a message and 0
    // without; both set the last message. Any other code, or none, gives 0 and leaves it.
    int32_t parseRecord(const std::string& record);

private:
    std::string m_buffer;
    // Where the current record begins, and where the search for its end goes on.
    size_t m_start = 0;
    size_t m_scan = 0;
    bool m_done = false;
    int32_t m_result = kNoMessage;
    std::string m_lastMessage;
    bool m_lastCodeWasAck = false;
};
