#pragma once

#include <cstdint>
#include <string>

// A TFTP opcode, with the name the logs show.
class CTFTPOpcode {
public:
    enum : uint32_t {
        rrq = 1,
        wrq = 2,
        data = 3,
        ack = 4,
        error = 5,
        oack = 6,
    };

    CTFTPOpcode() = default;
    CTFTPOpcode(uint32_t code) : m_code(code) {}

    uint32_t code() const { return m_code; }
    // "rrq", "wrq", "data", "ack", "error", "oack"; any other opcode gives its decimal number.
    std::string text() const;

    bool operator==(const CTFTPOpcode& other) const { return m_code == other.m_code; }
    bool operator!=(const CTFTPOpcode& other) const { return m_code != other.m_code; }

private:
    uint32_t m_code = 0;
};
