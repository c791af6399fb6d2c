#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CPrstDBSession;
class CPrstPrefetch;

// Reads ahead, for the secured records of a page of a listing, everything their memberships need in
// three selects for up to kKeysPerSelect records, instead of about a dozen statements per record:
// the records themselves, filed as the framework asks for them one by one; what their memberships
// records, links and domain-id rows hold, kept as texts for the memberships text and the read check;
// and the domains' name rows. A record whose rows are not as a memberships object would load them
// reads its own. Without the bulk statements in the statement file, nothing is read ahead.
class CPrstMembershipPrefetch {
public:
    // Every select binds this many keys, the last repeated, so that each statement has one form.
    static constexpr int32_t kKeysPerSelect = 100;

    // Keys of -1 (no record) are passed over.
    static void read(CPrstDBSession* session, const std::vector<int32_t>& securedKeys, CPrstPrefetch& prefetch);
    using domains_t = std::vector<std::pair<int32_t, int32_t>>;

    // The domains (id, type) of the memberships record of the key in the order of their links' numbers,
    // as the record would load them from what the page read ahead, kept as long as the read-ahead;
    // null when the page lacks a row, or holds one that would load otherwise, and the caller loads the
    // record.
    static const domains_t* domains(CPrstDBSession* session, const CPrstPrefetch& prefetch, int32_t membershipsKey);
    // The text that make gives for the domains: within a page, whose names do not change, it is made
    // once for each list of domains. Without a read-ahead it is made every time.
    static std::string text(const CPrstPrefetch& prefetch, bool numeric, const domains_t& domains,
                            const std::function<std::string()>& make);
};
