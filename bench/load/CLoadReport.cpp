/*
 * Gathers finished transfers into totals and prints them as one line of figures. Each call to add
 * takes in one transfer, so it must be made once per transfer and only after that transfer has
 * ended. Rates divide by the wall time, which has to be set before print or they come out as 0.
 */
#include "CLoadReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace bench {
namespace {

double milliseconds(monotonic_clock::duration value) {
    return std::chrono::duration<double, std::milli>(value).count();
}

// Nearest rank of the sorted times.
double percentile(const std::vector<monotonic_clock::duration>& sorted, double percent) {
    // The smallest time that at least this percentage of the times do not exceed. With 10 times,
    // 50 gives rank 5 and index 4, while 99 gives ceil(9.9) = 10 and index 9. The clamp keeps a
    // rank of 0 from wrapping below the first element.
    if (sorted.empty())
        return 0;
    const auto rank = static_cast<size_t>(std::ceil(percent / 100.0 * static_cast<double>(sorted.size())));
    return milliseconds(sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1]);
}

std::string fixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

} // namespace

void CLoadReport::add(const CTransfer& transfer) {
    ++m_transfers;
    // Retransmits and stalls count for every outcome, while bytes and times below come only from
    // transfers that completed.
    m_retransmits += transfer.retransmits();
    m_maxStall = std::max(m_maxStall, transfer.maxStall());
    switch (transfer.outcome()) {
    case CTransfer::outcome_t::ok:
        ++m_ok;
        m_bytes += transfer.bytes();
        m_times.push_back(transfer.elapsed());
        break;
    case CTransfer::outcome_t::vanished:
        ++m_vanished;
        break;
    default:
        ++m_failures;
        break;
    }
}

void CLoadReport::print(std::ostream& out, bool json) const {
    // Sorted as a copy, because print is const and m_times stays in order of completion.
    std::vector<monotonic_clock::duration> sorted = m_times;
    std::sort(sorted.begin(), sorted.end());
    const double seconds = std::chrono::duration<double>(m_wall).count();
    const double perSecond = seconds > 0 ? static_cast<double>(m_ok) / seconds : 0;
    const double megabytes = seconds > 0 ? static_cast<double>(m_bytes) / 1e6 / seconds : 0;
    const std::pair<const char*, std::string> fields[] = {
        {"transfers", std::to_string(m_transfers)},
        {"ok", std::to_string(m_ok)},
        {"failures", std::to_string(m_failures)},
        {"vanished", std::to_string(m_vanished)},
        {"seconds", fixed(seconds)},
        {"transfers_per_s", fixed(perSecond)},
        {"mb_per_s", fixed(megabytes)},
        {"p50_ms", fixed(percentile(sorted, 50))},
        {"p99_ms", fixed(percentile(sorted, 99))},
        {"max_ms", fixed(sorted.empty() ? 0 : milliseconds(sorted.back()))},
        {"max_stall_ms", fixed(milliseconds(m_maxStall))},
        {"retransmits", std::to_string(m_retransmits)},
    };
    const char* separator = json ? "{" : "";
    for (const auto& [key, value] : fields) {
        if (json)
            out << separator << '"' << key << "\":" << value;
        else
            out << separator << key << '=' << value;
        separator = json ? "," : " ";
    }
    out << (json ? "}\n" : "\n");
}

} // namespace bench
