#pragma once

#include "oodb_persistence/CPrstLinkByName.h"
#include "oodb_persistence/CPrstLinkByNameAttr.h"
#include "oodb_persistence/CPrstRefAttr.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "prst_generic/CPersistentSecuredObject.h"
#include "prst_generic/CPrstCapability.h"
#include "prst_generic/CPrstDomain.h"
#include "prst_generic/CRoleHelper.h"
#include "security/CDomainID.h"
#include "security/CTableRightsEntry.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <string>
#include <vector>

class CPrstContext;

// The capabilities of a role by target class: a capability that the collection deletes with its
// link already leaves its role.
class CPrstRoleCapabilities : public CPrstLinkByNameAttr<CPrstRole, CPrstCapability> {
public:
    using base_t = CPrstLinkByNameAttr<CPrstRole, CPrstCapability>;
    using base_t::base_t;
    CPrstRoleCapabilities(const CPrstRoleCapabilities& other, CPrstRole* owner) : base_t(other, owner) {}
    CPrstRoleCapabilities(const CPrstRoleCapabilities&) = delete;
    ~CPrstRoleCapabilities() override = default;

    // Every link removed with deletion, in name order.
    void clear() {
        std::vector<std::string> names;
        for (auto it = this->begin(); it != this->end(); ++it)
            names.push_back((*it)->nameKey());
        for (const std::string& name : names)
            this->remove(name, true);
        this->setValue(-1);
    }
    void onLinkRemoved(const dest_ptr_t& destination, bool removeFlag) override {
        if (removeDestinations() && this->cascade() && removeFlag &&
            (destination.object() != nullptr || (destination.isPersistent() && destination.hasKey())))
            destination->_setRemovedWithRole(true);
        base_t::onLinkRemoved(destination, removeFlag);
    }
};

// A user role (hlx_roles). It owns a domain of type user_role (DOMAIN_REF), whose name and
// description are the role's and whose unique id is the role's domain id, the id by which access
// control names the role; and its capabilities by target class (CAPABILITIES, rows of
// hlx_role_links), which it writes, reloads and removes with itself. New capabilities name the role
// by its own unique id. Text form: key=value lines capabilities, description, domain_oid, domains,
// mod_time, name, oid.
class CPrstRole : public CPersistentSecuredObject<CPrstRole> {
public:
    using capability_ptr_t = CPrstObjectPtr<CPrstCapability>;
    using link_t = CPrstLinkByName<CPrstRole, CPrstCapability>;
    using capabilities_t = CPrstRoleCapabilities;
    using domain_ptr_t = CPrstObjectPtr<CPrstDomain>;
    using domain_ref_t = CPrstRefAttr<CPrstRole, CPrstDomain, 1, domain_ptr_t>;

    static std::string classNameConstant();
    static const std::string& tableName();
    static const std::string& CAPABILITIES_NAME();
    static const std::string& DOMAIN_REF_NAME();

    // A new role with a new domain and a new secured record.
    CPrstRole(CPrstContext* context, bool persistent);
    // The role of an identity; its domain is read through the stored key.
    CPrstRole(CPrstContext* context, const CPrstID& id, bool persistent);
    // The other's domain reference and role id; a new secured record, links not loaded, and removing
    // a link deletes no capability.
    CPrstRole(const CPrstRole& other);
    CPrstRole& operator=(const CPrstRole&) = delete;
    ~CPrstRole() override;

    // Sets the role from key=value lines (see the .cpp); the steps done before a failure stay done.
    bool fromString(const std::string& text) override;
    std::string string() const override;
    // Refused without the write right before anything changed; otherwise the domain leaves group 1
    // and the role is marked for deletion with its domain, its links and their capabilities.
    void remove() override;
    // "name" and "description" sort by the domain's columns; any other name is a column of its own.
    std::string columnRef(const std::string& property) const override;
    void _postConstruction() override;
    // The helper's role follows, so that capabilities made afterwards name the role's id.
    void setOID(int32_t oid) override;

    // The role's domain, through the reference.
    domain_ptr_t domain();
    CDomainID domainID();
    std::string name();
    // One line per capability, target class to rights (united for a repeated target), and read on
    // domains as the role helper adds it to a capabilities text.
    void tableRights(CTableRightsEntry& entry);
    // Applies a capabilities text to the links: kept targets change their rights, the others go
    // with their capabilities, new ones get new capabilities, written by the role's commit. A text
    // that cannot be read changes nothing.
    void _setCapabilities(const std::string& text);
    // Erases "type", "mdata", "priority" and "groups": the domain's keys that a role's text never
    // carries.
    static void _removeDomainKeys(hlx::CStringMap& pairs);
    // The domain relations of a role: the role and its domain are members of the domain's id, the
    // domain also of id 1, and the domain is of type user_role.
    void _joinDomain();

    capabilities_t& capabilities() { return m_capabilities; }
    const CRoleHelper& helper() const { return m_helper; }
    domain_ref_t& domainRef() { return m_domainRef; }

    // Lookups on the prototype; the caller owns the list and its objects. By the domain id: the
    // roles whose domain has that unique id ("role.domain_id", "role.id"); by name ("role.domain_name").
    list_t* _selectByDomainID(const CDomainID& domain, int32_t mode, int32_t count);
    list_t* _selectByID(const CDomainID& domain, int32_t mode, int32_t count);
    list_t* _selectByDomainName(const std::string& name, int32_t mode, int32_t count);

    CPrstRole* newInstance(const CPrstID& id, bool persistent) override;
    CPrstRole* newInstance(bool persistent) override;

private:
    // The steps that the constructors of a new role and of an identity end with.
    void _init();
    CPrstDomain& _domain();
    static CPrstID _linkClassID();
    static CPrstID _domainID();

    capabilities_t m_capabilities;
    domain_ref_t m_domainRef;
    CRoleHelper m_helper;
};
