#include "prst_generic/CPrstAccountLookup.h"

#include "prst_generic/CPrstLookupResult.h"

#include <cerrno>
#include <cstdlib>

bool readRecordNumber(const std::string& text, int32_t& number) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value > static_cast<unsigned long long>(INT32_MAX))
        return false;
    number = static_cast<int32_t>(value);
    return true;
}

bool findAccount(CPrstAccount& accounts, const std::string& text, CAccessID& found) {
    {
        const CPrstLookupResult<CPrstAccount> named(accounts._selectSameName(text));
        if (!named.empty()) {
            found = named.first().accessID();
            return true;
        }
    }
    int32_t number = 0;
    if (!readRecordNumber(text, number))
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
