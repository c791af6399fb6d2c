#pragma once

#include <cstdint>
#include <string>

// The key of a two-way link in the keyed two-way link attributes: the pair of numbers that name the
// link's two ends (for domain groups and domains, the group's id and the domain's), the same seen
// from either end. The numbers are taken and given as signed 32-bit values and compared as unsigned
// ones, first by the first, then by the second, so the key (-1, -1) that stands for no link is the
// largest.
class CPrstBiLinkKey {
public:
    CPrstBiLinkKey() = default;
    CPrstBiLinkKey(int32_t first, int32_t second)
        : m_first(static_cast<uint32_t>(first)), m_second(static_cast<uint32_t>(second)) {}
    CPrstBiLinkKey(const CPrstBiLinkKey& other) = default;
    CPrstBiLinkKey& operator=(const CPrstBiLinkKey& other) = default;
    virtual ~CPrstBiLinkKey() = default;

    int32_t first() const { return static_cast<int32_t>(m_first); }
    int32_t second() const { return static_cast<int32_t>(m_second); }
    // The numbers as the link record stores them (DEST_EXT_SEQ_KEY, DEST_SEQ_KEY).
    uint32_t firstNumber() const { return m_first; }
    uint32_t secondNumber() const { return m_second; }

    bool operator==(const CPrstBiLinkKey& other) const {
        return m_second == other.m_second && m_first == other.m_first;
    }
    bool operator!=(const CPrstBiLinkKey& other) const { return !(*this == other); }
    bool operator<(const CPrstBiLinkKey& other) const {
        return m_first < other.m_first || (m_first == other.m_first && m_second < other.m_second);
    }
    bool operator>(const CPrstBiLinkKey& other) const {
        return m_first > other.m_first || (m_first == other.m_first && m_second > other.m_second);
    }

    // "<first,second>", as the failures of the keyed attributes name a key.
    std::string text() const { return "<" + std::to_string(first()) + "," + std::to_string(second()) + ">"; }

private:
    uint32_t m_first = 0xFFFFFFFF;
    uint32_t m_second = 0xFFFFFFFF;
};
