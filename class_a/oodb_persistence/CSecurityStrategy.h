#pragma once

#include "oodb_persistence/CFirstClass.h"
#include "security/CAccessRights.h"
#include "security/CISecuredObject.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"

#include <memory>
#include <string>

// The read check of one reader on the objects of class X: it hands an object the reader's token and
// the rights the token gives on the class's table (its console name), and refuses to hand out an
// object whose rights lack read. A checked strategy derives the rights from the object's memberships;
// an unchecked one (an insert's, made for objects that are being created) gives write at most and
// never refuses.
template <class X>
class CSecurityStrategy {
public:
    // The two access forms of the secured lock proxy, each with a refusal of its own.
    struct dereference_t {};
    struct member_access_t {};

    CSecurityStrategy(const CUserAccessToken& token, const std::string& tableName)
        : m_token(std::make_shared<const CUserAccessToken>(token)), m_tableName(tableName) {}
    // Refers to the source's object until it is attached to another.
    CSecurityStrategy(const CSecurityStrategy& other) = default;
    CSecurityStrategy& operator=(const CSecurityStrategy&) = delete;
    virtual ~CSecurityStrategy() = default;

    // Objects attached from now on get write at most; one attached already keeps its rights.
    void uncheck() { m_check = false; }
    bool isChecked() const { return m_check; }
    const std::string& tableName() const { return m_tableName; }
    const CUserAccessToken& token() const { return *m_token; }
    X* object() const { return m_object; }

    // Gives a non-null object the token and its rights, then attaches to it; a failure leaves the
    // strategy as it was.
    void setObject(X* object) {
        if (object != nullptr)
            _setRights(object);
        m_object = object;
    }

    // The attached object when the reader may read it; the refusal changes nothing.
    X* _readThrow(dereference_t) const {
        if (!_canRead())
            _refuse(HLX_SITE("CSecurityStrategy::_readThrow"));
        return m_object;
    }
    X* _readThrow(member_access_t) const {
        if (!_canRead())
            _refuse(HLX_SITE("CSecurityStrategy::_readThrow"));
        return m_object;
    }

    // The attached object's stored rights become none; it stays attached.
    void detach() {
        if (m_object != nullptr)
            _secured(m_object).clearAccessRights();
    }

private:
    // X may hide overloads of the interface; the calls go through it.
    static CISecuredObject& _secured(X* object) { return *object; }
    static const CISecuredObject& _secured(const X* object) { return *object; }

    void _setRights(X* object) const {
        CISecuredObject& secured = _secured(object);
        secured.setAccessToken(m_token);
        if (m_check) {
            secured.setTableName(m_tableName, CISecuredObject::derivedRights);
            secured.setAccessRights(secured.effectiveRights(m_tableName));
        } else {
            secured.setTableName(m_tableName);
            secured.setAccessRights(_createRights(m_tableName));
        }
    }

    // Write alone when some domain of the token grants create on the table (its own line, else "*"),
    // else nothing: whoever creates an object may store it, and reading it back is a right of its own.
    CAccessRights _createRights(const std::string& tableName) const {
        for (const auto& entry : m_token->tableRights())
            if (entry.second.grants(tableName, CAccessRights::create))
                return CAccessRights(CAccessRights::write);
        return CAccessRights();
    }

    bool _canRead() const {
        if (_secured(m_object).accessRights().has(CAccessRights::read))
            return true;
        return !m_check;
    }

    [[noreturn]] void _refuse(const hlx::CThrowSite& site) const {
        const CFirstClass<X> holder(m_object);
        hlx::raise(site, HLX_MSG("Unable to read object %1 of type %2.").push(holder.uniqueID()).push(m_tableName),
                   HLX_MSG("Access denied"));
    }

    X* m_object = nullptr;
    // Shared by the copies, one per object of a list: the token never changes.
    std::shared_ptr<const CUserAccessToken> m_token;
    bool m_check = true;
    std::string m_tableName;
};
