#include "oodb/CDBBlobSegment.h"

CDBBlobSegment::CDBBlobSegment(uint8_t kind) : m_kind(kind) {}

CDBBlobSegment::~CDBBlobSegment() = default;

void CDBBlobSegment::reserveFor(const std::vector<CDBBlobSegment>& segments) {
    uint64_t total = length();
    for (const CDBBlobSegment& segment : segments)
        total += segment.length();
    m_bytes.reserve(total);
}

uint64_t CDBBlobSegment::advance(uint64_t n) {
    const uint64_t before = length();
    m_bytes.setLength(before + n);
    return before;
}
