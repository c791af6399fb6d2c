#pragma once

#include "oodb_persistence/CPrstAttr.h"
#include "prst_generic/CPersistentSecuredObject.h"
#include "security/CDomainMemberships.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <string>

class CPrstContext;

// A TFTP policy (tftp_policy): a named block of text that administrators keep and manage from the
// console, in the domains of its secured record. Nothing in the server reads the text or acts on the
// enabled flag; they are stored and shown. Text form: key=value lines data, description, domains,
// enabled, mod_time, name, oid.
class CPrstTFTPPolicy : public CPersistentSecuredObject<CPrstTFTPPolicy> {
public:
    static std::string classNameConstant();

    // A new policy with a new secured record.
    CPrstTFTPPolicy(CPrstContext* context, bool persistent);
    // The policy of an identity, read on demand.
    CPrstTFTPPolicy(CPrstContext* context, const CPrstID& id, bool persistent);
    // The other's values and memberships, in a secured record of its own.
    CPrstTFTPPolicy(const CPrstTFTPPolicy& other);
    CPrstTFTPPolicy& operator=(const CPrstTFTPPolicy& other);
    ~CPrstTFTPPolicy() override;

    bool fromString(const std::string& text) override;
    std::string string() const override;
    // Sets the policy from the pairs: "oid", "mod_time" and "domains" when present, then "name"
    // (required), "description", "enabled" and "data", each reset when missing. The policy text ends
    // with exactly one line feed.
    void _set(const hlx::CStringMap& pairs);
    // The policies that are members of any domain of the set ("tftp_policy.dom"); the caller owns the
    // list.
    list_t* fastSelectRec(const CDomainMemberships& memberships, int32_t mode, int32_t count);

    const std::string& name() const { return m_name.value(); }
    void setName(const std::string& name) { m_name = name; }
    const std::string& description() const { return m_description.value(); }
    void setDescription(const std::string& description) { m_description = description; }
    const std::string& data() const { return m_data.value(); }
    void setData(const std::string& data) { m_data = data; }
    bool enabled() const { return m_enabled.value(); }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    CPrstTFTPPolicy* newInstance(const CPrstID& id, bool persistent) override;
    CPrstTFTPPolicy* newInstance(bool persistent) override;

private:
    CPrstAttr<std::string> m_data;
    CPrstAttr<std::string> m_name;
    CPrstAttr<std::string> m_description;
    CPrstAttr<bool> m_enabled;
};
