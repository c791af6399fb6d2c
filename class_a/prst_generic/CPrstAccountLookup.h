#pragma once

#include "prst_generic/CPrstAccount.h"
#include "security/CAccessID.h"

#include <cstdint>
#include <string>

// How the texts of access-control entries name accounts and domains: by name first, then by the
// unsigned decimal id of an existing record.

// The access id of the account that the text names among the accounts of the prototype's kind.
bool findAccount(CPrstAccount& accounts, const std::string& text, CAccessID& found);
// The account's name, or its decimal access id in a numeric session or when no account has it.
std::string accountText(CPrstAccount& accounts, const CAccessID& account, bool numeric);
