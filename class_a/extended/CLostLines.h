#pragma once

#include <cstdint>

namespace hlx {

class CMessage;
struct CThrowSite;

// The lines that a target could not write in one episode of failures that pass (a full disk, a system
// log that is away). The first failure of an episode is thrown, so that the logger reports it to the
// other targets once and leaves the target on; the lines after it are only counted; the first line that
// gets through again ends the episode, and the target leads it with a notice of the count.
class CLostLines {
public:
    // Before each line: the verdict on the last failure no longer holds.
    void beginLine() { m_keepsEnabled = false; }
    // Counts a line that was not written; the first one of an episode throws the failure.
    void lose(const CThrowSite& site, const CMessage& failure, uint32_t error);
    // A line got through: the episode, if there was one, is over.
    void end() { m_count = 0; }

    // The lines lost since the episode began; 0 outside one.
    uint64_t count() const { return m_count; }
    // Whether the failure that the last line threw began an episode, after which the target stays on.
    bool keepsEnabled() const { return m_keepsEnabled; }
    // The notice of the count, with the text given ("%1 log lines were not written to this file.").
    CMessage notice(const char* text, const char* module) const;

private:
    uint64_t m_count = 0;
    bool m_keepsEnabled = false;
};

} // namespace hlx
