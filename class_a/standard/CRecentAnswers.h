#pragma once

#include <cstddef>
#include <cstdint>

namespace hlx {

// A thread's last answers to a question that is asked again and again, kept four to each of 64 sets
// that a hash chooses, so that answers whose hashes meet in one set do not keep pushing each other
// out. The caller's match decides whether a kept answer is the one asked for; a default Answer is
// an empty place and must not match.
template <class Answer>
class CRecentAnswers {
public:
    template <class Match>
    const Answer* find(uint64_t hash, Match match) const {
        for (const Answer& answer : _set(hash).answers)
            if (match(answer))
                return &answer;
        return nullptr;
    }
    // Keeps the answer in the hash's set, in place of the one kept longest.
    const Answer& keep(uint64_t hash, const Answer& answer) {
        CSet& set = _set(hash);
        Answer& place = set.answers[set.next++ % kWays];
        place = answer;
        return place;
    }

private:
    static constexpr size_t kWays = 4;
    struct CSet {
        Answer answers[kWays] = {};
        uint32_t next = 0;
    };

    // The top six bits of the hash, spread by a multiplication, choose one of the 64 sets.
    static size_t _index(uint64_t hash) { return (hash * 0x9E3779B97F4A7C15ull) >> 58; }
    CSet& _set(uint64_t hash) { return m_sets[_index(hash)]; }
    const CSet& _set(uint64_t hash) const { return m_sets[_index(hash)]; }

    CSet m_sets[64];
};

} // namespace hlx
