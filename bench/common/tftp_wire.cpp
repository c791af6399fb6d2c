#include "tftp_wire.h"

#include <charconv>
#include <strings.h>

namespace bench {
namespace {

void appendText(std::vector<uint8_t>& packet, std::string_view text) {
    packet.insert(packet.end(), text.begin(), text.end());
    packet.push_back(0);
}

std::vector<uint8_t> header(opcode_t opcode) {
    std::vector<uint8_t> packet(2);
    writeWord(packet.data(), static_cast<uint16_t>(opcode));
    return packet;
}

// The NUL-terminated texts after the opcode; empty when the last one is not terminated.
std::optional<std::vector<std::string>> texts(const uint8_t* data, size_t size) {
    std::vector<std::string> words;
    size_t at = 2;
    while (at < size) {
        const auto* begin = reinterpret_cast<const char*>(data + at);
        size_t length = 0;
        while (at + length < size && data[at + length] != 0)
            ++length;
        if (at + length == size)
            return std::nullopt;
        words.emplace_back(begin, length);
        at += length + 1;
    }
    return words;
}

options_t pairs(const std::vector<std::string>& words, size_t from) {
    options_t options;
    for (size_t i = from; i + 1 < words.size(); i += 2)
        options.emplace_back(words[i], words[i + 1]);
    return options;
}

} // namespace

std::vector<uint8_t> makeRequest(opcode_t opcode, std::string_view name, const options_t& options) {
    std::vector<uint8_t> packet = header(opcode);
    appendText(packet, name);
    appendText(packet, "octet");
    for (const auto& [key, value] : options) {
        appendText(packet, key);
        appendText(packet, value);
    }
    return packet;
}

std::vector<uint8_t> makeOack(const options_t& options) {
    std::vector<uint8_t> packet = header(opcode_t::oack);
    for (const auto& [key, value] : options) {
        appendText(packet, key);
        appendText(packet, value);
    }
    return packet;
}

std::vector<uint8_t> makeError(error_t code, std::string_view message) {
    std::vector<uint8_t> packet = header(opcode_t::error);
    packet.resize(4);
    writeWord(packet.data() + 2, static_cast<uint16_t>(code));
    appendText(packet, message);
    return packet;
}

std::optional<CRequest> parseRequest(const uint8_t* data, size_t size) {
    if (size < 2)
        return std::nullopt;
    const auto opcode = static_cast<opcode_t>(readWord(data));
    if (opcode != opcode_t::rrq && opcode != opcode_t::wrq)
        return std::nullopt;
    const auto words = texts(data, size);
    if (!words || words->size() < 2 || words->size() % 2 != 0)
        return std::nullopt;
    return CRequest{opcode, (*words)[0], (*words)[1], pairs(*words, 2)};
}

std::optional<options_t> parseOack(const uint8_t* data, size_t size) {
    const auto words = texts(data, size);
    if (!words || words->size() % 2 != 0)
        return std::nullopt;
    return pairs(*words, 0);
}

CErrorPacket parseError(const uint8_t* data, size_t size) {
    CErrorPacket error;
    if (size >= 4) {
        error.code = readWord(data + 2);
        size_t length = 0;
        while (4 + length < size && data[4 + length] != 0)
            ++length;
        error.message.assign(reinterpret_cast<const char*>(data + 4), length);
    }
    return error;
}

bool sameOption(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<uint64_t> parseNumber(std::string_view text, uint64_t limit) {
    uint64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || failure != std::errc() || end != text.data() + text.size() || value > limit)
        return std::nullopt;
    return value;
}

} // namespace bench
