#include "rconsole_base/CRConsoleInput.h"

#include "security/CBlowfish.h"

#include <algorithm>
#include <cstring>

CRConsoleInput::CRConsoleInput(size_t limit) : m_limit(limit) {}

void CRConsoleInput::setCipher(const hlx::CBlowfish* cipher) {
    m_cipher = cipher;
    m_block.clear();
}

void CRConsoleInput::feed(const char* bytes, size_t length) {
    // The text already cut goes before anything is added, so m_text never grows past one request
    // and one read.
    if (m_start > 0) {
        m_text.erase(0, m_start);
        m_start = 0;
    }
    if (m_cipher == nullptr) {
        m_text.append(bytes, length);
        return;
    }
    size_t at = 0;
    unsigned char block[kBlockSize];
    while (at < length) {
        const size_t take = std::min(kBlockSize - m_block.size(), length - at);
        m_block.append(bytes + at, take);
        at += take;
        if (m_block.size() < kBlockSize)
            break;
        std::memcpy(block, m_block.data(), kBlockSize);
        m_block.clear();
        m_cipher->decrypt(block, kBlockSize, hlx::CBlowfish::CBC);
        size_t text = kBlockSize;
        while (text > 0 && block[text - 1] == 0)
            --text;
        m_text.append(reinterpret_cast<const char*>(block), text);
    }
}

CRConsoleInput::state_t CRConsoleInput::next() {
    if (m_tooLarge)
        return kTooLarge;
    for (;;) {
        if (m_requestBytes == 0) {
            while (m_start < m_text.size() && m_text[m_start] == '\0')
                ++m_start;
        }
        const size_t end = m_text.find('\n', m_start);
        if (end == std::string::npos)
            break;
        const size_t length = end - m_start;
        if (length == 0) {
            m_start = end + 1;
            return m_holdsZero ? kHoldsZero : kComplete;
        }
        m_requestBytes += length + 1;
        if (m_requestBytes > m_limit) {
            m_tooLarge = true;
            return kTooLarge;
        }
        m_lines.emplace_back(m_text, m_start, length);
        if (m_lines.back().find('\0') != std::string::npos)
            m_holdsZero = true;
        m_start = end + 1;
    }
    if (m_requestBytes + (m_text.size() - m_start) > m_limit) {
        m_tooLarge = true;
        return kTooLarge;
    }
    return kCollecting;
}

void CRConsoleInput::takeRequest() {
    m_lines.clear();
    m_requestBytes = 0;
    m_holdsZero = false;
}

void CRConsoleInput::discard() {
    takeRequest();
    m_text.clear();
    m_start = 0;
    m_tooLarge = false;
}

size_t CRConsoleInput::heldBytes() const {
    return m_text.size() + m_requestBytes + m_block.size();
}
