#pragma once

#include "oodb_persistence/CPrstUserBase.h"
#include "security/CAccessRights.h"
#include "security/CSecurityException.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"

#include <string>
#include <type_traits>

// A link row's commit carries the commit on to its far end, which holds all rights. So a user's
// commit of one end of a two-way link first checks every far end in memory that the commit would
// change (new, modified or removed), linked or unlinked, with the rights the user's token gives it on
// its console table: one without write refuses the whole commit, naming that far end, before
// anything is written. A far end that is not in memory, or that the commit does not change, is not
// checked: entering a link into its list changes nothing of its own.
template <class FAR, class ATTR>
void checkFarEndRights(ATTR& attribute, const CUserAccessToken& token, const std::string& farTable) {
    const auto check = [&](FAR* far) {
        if (far == nullptr)
            return;
        const CPrstUserBase& base = *far;
        if (!base.needsWrite() && !base.isRemoved())
            return;
        if (far->rightsFor(token, farTable).has(CAccessRights::write))
            return;
        hlx::raise<CSecurityException>(
            HLX_STATIC_SITE("CPersistentSecuredObject::commit"),
            HLX_MSG("Cannot commit record %1 of class %2.").push(far->uniqueID()).push(base.className()),
            HLX_MSG("Access denied."));
    };
    for (auto it = attribute.begin(); it != attribute.end(); ++it)
        check(it.dest().object());
    for (const auto& link : attribute.removedLinks()) {
        if constexpr (std::is_same_v<FAR, typename ATTR::source_t>)
            check(link->biSrcRef().pointer().object());
        else
            check(link->biDestRef().pointer().object());
    }
}
