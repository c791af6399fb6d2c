/*
 * Lets tests drive access checks from plain column values. A secured object holds a security
 * record, and const lookups as well as the taking of an access token first rebuild that record's
 * memberships from the object's SUBCLASS text, so a changed column takes effect at the next such
 * call. The other security calls go to the record as it stands. The connection registers the class
 * with the session's factories, so it must be constructed before secured objects are stored or
 * selected, and it stores rows through a sample object of the class.
 */
#pragma once

// A secured key-value class of the tests and a connection that registers it: its security operations
// forward to a security record of the test whose memberships come from the SUBCLASS column ("3",
// "3,7"), as a secured persistent class forwards them to its secured-object record.

#include "oodb_persistence/testing/prst_objects.h"

#include "oodb_persistence/CFirstClass.h"
#include "oodb_persistence/CPrstDefaultConstruction.h"
#include "oodb_persistence/CPrstException.h"
#include "security/CASecuredObjectImpl.h"
#include "security/CDomainMemberships.h"
#include "security/CDomainMembershipsProxy.h"
#include "security/CUserAccessToken.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace prst_test {

class TstSecurityRecord : public CASecuredObjectImpl {
public:
    TstSecurityRecord() : m_proxy(this) {}
    // The proxy is bound to the new record; a copy of the other's would keep referring to the
    // record it was made for.
    TstSecurityRecord(const TstSecurityRecord& other) : CASecuredObjectImpl(other), m_proxy(this) {}

    bool fromString(const std::string&) override { return false; }
    std::string string() const override { return m_memberships.string(); }
    CDomainMembershipsProxy domainMemberships() const override { return _proxy(false); }
    CDomainMembershipsProxy domainMemberships() override { return _proxy(true); }
    void domainMemberships(const CDomainMemberships& memberships) override { m_memberships = memberships; }
    const CDomainMemberships& membershipSet() const override { return m_memberships; }
    CDomainMemberships& membershipSet() override { return m_memberships; }

    // The domains of a text such as "3,7", besides the protected Administrators membership.
    void setDomains(const std::string& text) const {
        // Clearing first makes the text replace the earlier domains rather than add to them. "3,7"
        // adds 3 and then 7, and an empty text adds none. Empty pieces, as in "3,,7", are skipped
        // because std::stoi throws on them.
        m_memberships.clear(false);
        std::stringstream domains(text);
        std::string domain;
        while (std::getline(domains, domain, ','))
            if (!domain.empty())
                m_memberships.add(std::stoi(domain), CDomainID::device);
    }

private:
    // Sets the flag on a copy, so the const and the non-const accessor can hand out different
    // access without changing the shared m_proxy.
    CDomainMembershipsProxy _proxy(bool writable) const {
        CDomainMembershipsProxy proxy(m_proxy);
        proxy.setWritable(writable);
        return proxy;
    }

    // Mutable because const lookups refill it through setDomains.
    mutable CDomainMemberships m_memberships;
    CDomainMembershipsProxy m_proxy;
};

// A secured first-class key-value object. Its domains are the SUBCLASS column; a KCLASS of
// "unreadable" makes every lookup of its security record fail, as a record that cannot be loaded.
// Objects count themselves.
class TstSecuredKeyValue : public TstKeyValue, public CPrstSecuredFirstClass {
public:
    static std::string classNameConstant() { return "TstSecuredKeyValue"; }
    static std::string consoleClassName() { return "keyvalue"; }
    static constexpr const char* kUnreadable = "unreadable";
    static CPrstID newID() { return CPrstID(classNameConstant(), false, CPrstSimpleID(kTable, -1)); }
    static CPrstID idOf(int32_t pk) { return CPrstID(classNameConstant(), false, CPrstSimpleID(kTable, pk)); }

    // Passes an explicit new ID, since the base constructor without one would give the object the
    // class name "TstKeyValue".
    TstSecuredKeyValue(CPrstContext* context, bool persistent) : TstKeyValue(context, newID(), persistent) { ++live; }
    TstSecuredKeyValue(CPrstContext* context, const CPrstID& id, bool persistent) : TstKeyValue(context, id, persistent) {
        ++live;
    }
    TstSecuredKeyValue(CPrstController* controller, const CPrstID& id, bool persistent)
        : TstKeyValue(controller, id, persistent) {
        ++live;
    }
    ~TstSecuredKeyValue() override {
        --live;
        ++deleted;
    }

    TstSecuredKeyValue* newInstance(const CPrstID& id, bool persistent) override {
        if (context() != nullptr)
            return new TstSecuredKeyValue(context(), id, persistent);
        return new TstSecuredKeyValue(controller(), id, persistent);
    }
    TstSecuredKeyValue* newInstance(bool persistent) override { return new TstSecuredKeyValue(context(), persistent); }

    CDomainMembershipsProxy domainMemberships() const override { return _record().domainMemberships(); }
    void domainMemberships(const CDomainMemberships& memberships) override { m_record.domainMemberships(memberships); }
    // Neither this nor the setter above reads the columns. Memberships changed here last until the
    // next _record() call, which derives them from SUBCLASS again.
    CDomainMembershipsProxy domainMemberships() override { return m_record.domainMemberships(); }
    CAccessRights accessRights() const override { return m_record.accessRights(); }
    void setAccessRights(const CAccessRights& rights) override { m_record.setAccessRights(rights); }
    void clearAccessRights() override { m_record.clearAccessRights(); }
    bool isSecured() const override { return true; }
    CAccessRights effectiveRights(const std::string& table) const override { return _record().effectiveRights(table); }
    void setAccessToken(const CUserAccessToken& token) override {
        // Called for its effect: the memberships are current before the record takes the token. If
        // it throws, the token is not set and not counted.
        _record();
        m_record.setAccessToken(token);
        ++tokens;
    }
    void setTableName(const std::string& table) override { m_record.setTableName(table); }
    void setTableName(const std::string& table, derived_rights_t derived) override {
        m_record.setTableName(table, derived);
    }

    // The record as the last call left it, with no refresh from the columns.
    const TstSecurityRecord& record() const { return m_record; }

    // Shared by all objects of the class and not reset here, so a test should compare against
    // values taken at its start.
    static inline int32_t live = 0;
    static inline int32_t deleted = 0;
    int32_t tokens = 0;

private:
    // The KCLASS check comes before the refill, so a refused lookup leaves the earlier memberships
    // in place.
    const TstSecurityRecord& _record() const {
        if (kclass.value() == kUnreadable)
            hlx::raise<CPrstException<14>>(HLX_SITE("TstSecuredKeyValue::_record"),
                                           HLX_MSG("Cannot load the secured object record."),
                                           HLX_MSG("Refused by the test."));
        m_record.setDomains(subclass.value());
        return m_record;
    }

    TstSecurityRecord m_record;
};

} // namespace prst_test

// Must be visible before anything instantiates the template for this class. It stands outside
// prst_test because a specialization has to be declared in a namespace enclosing its primary
// template.
template <>
struct CPrstDefaultConstruction<prst_test::TstSecuredKeyValue> {
    static constexpr bool exists = true;
    static prst_test::TstSecuredKeyValue* create(CPrstController* controller, const CPrstID& id) {
        return new prst_test::TstSecuredKeyValue(controller, id, false);
    }
};

namespace prst_test {

// Tokens of the tests: read (or more) on the secured class's table name in one domain.
inline CUserAccessToken tokenOf(int32_t domain, int32_t rights = CAccessRights::read,
                                const std::string& table = TstSecuredKeyValue::consoleClassName()) {
    // The default table is the console name "keyvalue", not the database table "hlx_keyvalues":
    // tokenOf(3) grants read on "keyvalue" in domain 3.
    CUserAccessToken token;
    token.grantAccess(CDomainID(domain), table, rights);
    return token;
}

// A connection on which the secured class loads and selects through both factories.
struct SecuredConnection : Connection {
    explicit SecuredConnection(Host& host) : Connection(host) {
        CPrstUserClassFactory<TstSecuredKeyValue>(&context.session())
            .registerPrototype(TstSecuredKeyValue::classNameConstant(), hlx::CType2Type<TstSecuredKeyValue>());
        // The same prototype goes into the factory of the base class too, so that loading through
        // TstKeyValue can also yield secured objects. Both registrations need the session that the
        // base Connection has already opened.
        factory().registerPrototype(TstSecuredKeyValue::classNameConstant(), hlx::CType2Type<TstSecuredKeyValue>());
        secured = std::make_unique<TstSecuredKeyValue>(&objects, true);
    }

    // A stored secured object of the domains, with its key.
    int32_t store(const std::string& domains, const std::string& key = "k", const std::string& kclass = "") {
        // The object is deleted on return and only its row and key remain, so the live count drops
        // again. Passing kUnreadable as kclass stores a row whose object throws on lookup.
        std::unique_ptr<TstKeyValue> object(secured->createNew(nullptr));
        object->kkey = key;
        object->subclass = domains;
        object->kclass = kclass;
        object->commit(2, 6);
        return object->id().topLevel().pk();
    }
    CPrstDBSession* session() { return &context.session(); }

    // Destroyed before the members of the base Connection, so the context it was made with
    // outlives it.
    std::unique_ptr<TstSecuredKeyValue> secured;
};

} // namespace prst_test
