#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class CPrstDBSession;
class CPrstPrefetch;

// Reads ahead, for the secured records of a page of a listing, everything their memberships need:
// the records themselves, their memberships rows, the links, the domain-id rows and the domains'
// name rows, one select per table for up to kKeysPerSelect records, instead of about a dozen
// statements per record. The answers go into the prefetch, filed as the framework asks for them one
// by one. Without the bulk statements in the statement file, nothing is read ahead.
class CPrstMembershipPrefetch {
public:
    // Every select binds this many keys, the last repeated, so that each statement has one form.
    static constexpr int32_t kKeysPerSelect = 100;

    // Keys of -1 (no record) are passed over.
    static void read(CPrstDBSession* session, const std::vector<int32_t>& securedKeys, CPrstPrefetch& prefetch);
    // The domains (id, type) of the memberships record of the key in the order of their links' numbers,
    // as the record would load them from what the page read ahead; false when the page lacks a row, or
    // holds one that would load otherwise, and the caller loads the record.
    static bool domains(CPrstDBSession* session, const CPrstPrefetch& prefetch, int32_t membershipsKey,
                        std::vector<std::pair<int32_t, int32_t>>& domains);
};
