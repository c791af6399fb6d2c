#include "prst_generic/CPrstAccountLookup.h"

#include "prst_generic/CLinkFlagScope.h"
#include "prst_generic/CPrstLookupResult.h"

bool findAccount(CPrstAccount& accounts, const std::string& text, CAccessID& found) {
    {
        const CPrstLookupResult<CPrstAccount> named(accounts._selectSameName(text));
        if (!named.empty()) {
            found = named.first().accessID();
            return true;
        }
    }
    int32_t number = 0;
    if (!hlx::readLinkedNumber(text, number))
        return false;
    const CPrstLookupResult<CPrstAccount> byID(accounts.selectByOID(number, 6));
    if (byID.empty())
        return false;
    found = byID.first().accessID();
    return true;
}

std::string accountText(CPrstAccount& accounts, const CAccessID& account, bool numeric) {
    if (!numeric) {
        const CPrstLookupResult<CPrstAccount> byID(accounts.selectByOID(account.id(), 6));
        if (!byID.empty())
            return byID.first().name();
    }
    return std::to_string(account.id());
}
