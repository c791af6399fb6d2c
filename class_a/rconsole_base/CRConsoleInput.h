#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace hlx {
class CBlowfish;
}

// The receiving side of a console session, apart from the socket: the bytes of each read become text
// and the text becomes requests, lines ended by "\n" up to an empty line.
// - Clear: the text of a read is all its bytes.
// - Enciphered: every whole 8-byte block is deciphered on its own and gives its bytes up to its last
//   non-zero byte, since the zero bytes that run to a block's end are the padding of a transmission;
//   the bytes of a block that is not complete wait for the next read, so no read ever waits for the
//   rest of a block.
// Zero bytes before a request's first byte are dropped. A zero byte after it (one that a block's
// padding cannot explain) makes the request one that is refused as a whole once its empty line has
// come, so that no part of it runs and the next request is framed as the client meant.
// Only "\n" ends a line; a "\r" stays part of it. A request whose bytes before its empty line pass
// the limit is refused, so one session never holds more than the limit and one read.
class CRConsoleInput {
public:
    static constexpr size_t kBlockSize = 8;
    static constexpr size_t kMaxRequestSize = 1024 * 1024;

    enum state_t {
        // More text is needed.
        kCollecting,
        // lines() holds a request.
        kComplete,
        // lines() holds a request with a zero byte in it, which must not run.
        kHoldsZero,
        // The request passed the limit; the state stays until discard().
        kTooLarge,
    };

    explicit CRConsoleInput(size_t limit = kMaxRequestSize);
    CRConsoleInput(const CRConsoleInput&) = delete;
    CRConsoleInput& operator=(const CRConsoleInput&) = delete;

    // The session cipher of an enciphered stream, not owned; null for clear text. Changing it drops
    // the bytes of an incomplete block.
    void setCipher(const hlx::CBlowfish* cipher);

    // Takes the bytes of one read.
    void feed(const char* bytes, size_t length);
    // Cuts lines from the text taken so far until a request is complete or too large.
    state_t next();
    // The lines of the request, without their "\n".
    const std::vector<std::string>& lines() const { return m_lines; }

    // The request was handled: its lines go, the text that follows stays for next().
    void takeRequest();
    // The request was handled and the rest of the read goes with it; the bytes of an incomplete
    // cipher block stay, since the blocks of the stream must stay aligned.
    void discard();

    // What the input holds: its text, the request's lines and an incomplete block.
    size_t heldBytes() const;

private:
    const size_t m_limit;
    const hlx::CBlowfish* m_cipher = nullptr;
    std::string m_block;
    std::string m_text;
    // Where the uncut text of m_text begins.
    size_t m_start = 0;
    std::vector<std::string> m_lines;
    // The request's bytes so far, each line with its "\n".
    size_t m_requestBytes = 0;
    bool m_holdsZero = false;
    bool m_tooLarge = false;
};
