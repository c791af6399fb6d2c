#pragma once

// TFTP datagrams as both bench tools read and write them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

enum class opcode_t : uint16_t { rrq = 1, wrq = 2, data = 3, ack = 4, error = 5, oack = 6 };

enum class error_t : uint16_t { undefined = 0, unknownTid = 5, badOption = 8 };

// The largest block size RFC 2348 allows, and the datagram that carries it.
constexpr uint32_t maxBlksize = 65464;
constexpr size_t maxDatagram = maxBlksize + 4;

using options_t = std::vector<std::pair<std::string, std::string>>;

inline uint16_t readWord(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

inline void writeWord(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

std::vector<uint8_t> makeRequest(opcode_t opcode, std::string_view name, const options_t& options);
std::vector<uint8_t> makeOack(const options_t& options);
std::vector<uint8_t> makeError(error_t code, std::string_view message);

// A request, an OACK or an ERROR read from a datagram; empty when the datagram is not well formed.
struct CRequest {
    opcode_t opcode;
    std::string name;
    std::string mode;
    options_t options;
};
std::optional<CRequest> parseRequest(const uint8_t* data, size_t size);
std::optional<options_t> parseOack(const uint8_t* data, size_t size);
struct CErrorPacket {
    uint16_t code = 0;
    std::string message;
};
CErrorPacket parseError(const uint8_t* data, size_t size);

// Option names compare without regard to case.
bool sameOption(std::string_view a, std::string_view b);
// A whole decimal number that fits the limit, or empty.
std::optional<uint64_t> parseNumber(std::string_view text, uint64_t limit);

} // namespace bench
