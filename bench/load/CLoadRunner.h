#pragma once

#include "CLoadConfig.h"
#include "CLoadReport.h"
#include "CTransfer.h"
#include "common/net.h"

#include <cstdint>
#include <list>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

namespace bench {

// Runs the transfers, so many at a time, in one thread: one epoll set over their sockets and one queue of their
// deadlines.
class CLoadRunner {
public:
    // The content must outlive the runner.
    CLoadRunner(const CLoadConfig& config, std::string_view content);

    // Every failure is written to the error stream as it happens.
    CLoadReport run(std::ostream& errors);

private:
    struct CSlot {
        std::optional<CTransfer> transfer;
        std::list<CSlot*>::iterator queued;
        instant_t armed{};
    };

    void _start(CSlot& slot, instant_t now);
    // Files a finished transfer and starts the next in its slot, or moves a running one to its deadline's place.
    void _settle(CSlot& slot, instant_t now);
    void _expire(instant_t now);
    int _waitMilliseconds(instant_t now) const;

    const CLoadConfig& m_config;
    const std::string_view m_content;
    std::ostream* m_errors = nullptr;
    CFd m_epoll;
    std::vector<CSlot> m_slots;
    // Every deadline is "now + retry", so re-armed transfers go to the back and the front is the earliest.
    std::list<CSlot*> m_deadlines;
    std::vector<uint8_t> m_buffer;
    uint64_t m_nextIndex = 0;
    uint64_t m_running = 0;
    CLoadReport m_report;
};

} // namespace bench
