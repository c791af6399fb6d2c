#pragma once

#include "security/CDomainID.h"

#include <string>

class CPrstDBSession;
class CPrstRole;

// Translates between the names of records and their unique ids, for the texts that name records of
// another class. Each instance is specialised for the records it names.
template <class SRC, class DEST>
class COIDTranslator;

// Roles by their name and their domain id, the id by which access control names a role.
template <>
class COIDTranslator<CPrstRole, CPrstRole> {
public:
    explicit COIDTranslator(CPrstDBSession* session) : m_session(session) {}

    // The object name of what it translates ("user_role").
    static const std::string& objectName();
    // The domain id of the first role of the name; false when no role has it.
    bool toID(const std::string& name, CDomainID& id) const;
    // The name of the first role of the domain id; false when no role has it.
    bool toName(const CDomainID& id, std::string& name) const;

private:
    CPrstDBSession* m_session;
};
