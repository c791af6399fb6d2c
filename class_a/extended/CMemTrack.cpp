#include "extended/CMemTrack.h"

#include <sstream>

namespace {
void writeAllocation(std::ostream& out, const CMemTrack::CEntry& entry) {
    out << reinterpret_cast<const void*>(entry.allocationAddress()) << ':' << entry.taskIndex() << ':'
        << entry.typeName() << '\n';
}
} // namespace

std::string CMemTrack::toText(const allocations_t& entries) {
    std::ostringstream out;
    for (const auto& [address, entry] : entries)
        writeAllocation(out, entry);
    return out.str();
}

std::string CMemTrack::toText(const untracked_t& entries) {
    std::ostringstream out;
    for (const CEntry& entry : entries)
        writeAllocation(out, entry);
    return out.str();
}

std::string CMemTrack::toText(const totals_t& entries) {
    std::ostringstream out;
    for (const auto& [type, entry] : entries)
        out << type << ':' << entry.totalCount() << ',' << entry.currentCount() << '\n';
    return out.str();
}
