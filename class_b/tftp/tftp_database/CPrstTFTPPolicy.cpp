/*
 * Implements the TFTP policy record: four fields of its own on top of a secured persistent object,
 * a key=value text form, and a selection by domain memberships. Text comes in through fromString,
 * which leaves the work to _set, and goes out through string. A new field has to be added to all
 * three constructors, the assignment, _set, string and the table registration in the initializer.
 */
#include "tftp_database/CPrstTFTPPolicy.h"

#include "oodb_persistence/CPrstException.h"
#include "prst_generic/CPrstSecuredObjectImpl.h"
#include "standard/CException.h"
#include "standard/CTimeT.h"
#include "tftp_database/CPrstTFTPNames.h"

namespace {
const char* const kPolicyString = "[__DB_TYPE_STRING__]";
const char* const kPolicyBool = "[__DB_TYPE_BOOL__]";

const std::string& TFTP_POLICY_DOM() {
    static const std::string name("tftp_policy.dom");
    return name;
}

// Without its trailing line feeds and with one; empty stays empty.
std::string policyText(std::string text) {
    if (text.empty())
        return text;
    // "a\n\n" is cut after index 0 and becomes "a\n". Text of line feeds only finds no other
    // character, is erased whole and becomes "\n".
    const size_t last = text.find_last_not_of('\n');
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text + "\n";
}
} // namespace

std::string CPrstTFTPPolicy::classNameConstant() {
    return TFTP_POLICY_CLASS_NAME();
}

// classNameConstant is static, so it can be called here before the base object exists.
CPrstTFTPPolicy::CPrstTFTPPolicy(CPrstContext* context, bool persistent)
    : CPersistentSecuredObject(context, classNameConstant(), false, TFTP_POLICY_TABLE_NAME(), TFTP_POLICY_TABLE_NAME(),
                               persistent),
      m_data("DATA", kPolicyString, TFTP_POLICY_TABLE_NAME(), this),
      m_name("NAME", kPolicyString, TFTP_POLICY_TABLE_NAME(), std::string(), this),
      m_description("DESCRIPTION", kPolicyString, TFTP_POLICY_TABLE_NAME(), std::string(), this),
      m_enabled("ENABLED", kPolicyBool, TFTP_POLICY_TABLE_NAME(), this) {}

CPrstTFTPPolicy::CPrstTFTPPolicy(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPersistentSecuredObject(context, id, TFTP_POLICY_TABLE_NAME(), persistent),
      m_data("DATA", kPolicyString, TFTP_POLICY_TABLE_NAME(), std::string(), this),
      m_name("NAME", kPolicyString, TFTP_POLICY_TABLE_NAME(), std::string(), this),
      m_description("DESCRIPTION", kPolicyString, TFTP_POLICY_TABLE_NAME(), std::string(), this),
      m_enabled("ENABLED", kPolicyBool, TFTP_POLICY_TABLE_NAME(), this) {}

// Each field is rebuilt with this object as its owner instead of keeping the link to the source's
// object.
CPrstTFTPPolicy::CPrstTFTPPolicy(const CPrstTFTPPolicy& other)
    : CPersistentSecuredObject(other), m_data(other.m_data, this), m_name(other.m_name, this),
      m_description(other.m_description, this), m_enabled(other.m_enabled, this) {}

// The inherited part goes through _assignSecured; the fields are then assigned one by one and stay
// tied to this object.
CPrstTFTPPolicy& CPrstTFTPPolicy::operator=(const CPrstTFTPPolicy& other) {
    if (this == &other)
        return *this;
    _assignSecured(other);
    m_data = other.m_data;
    m_name = other.m_name;
    m_description = other.m_description;
    m_enabled = other.m_enabled;
    return *this;
}

CPrstTFTPPolicy::~CPrstTFTPPolicy() = default;

// The result is true whenever it returns; a text without a name is reported by the exception from
// _set.
bool CPrstTFTPPolicy::fromString(const std::string& text) {
    _set(hlx::CStringMap(text, "\n", 0, false));
    return true;
}

std::string CPrstTFTPPolicy::string() const {
    // The text form of a map of these keys, written in the order of the keys.
    std::string text;
    // Room for the two fields likely to be long plus the rest; only a hint, as the string still
    // grows when needed.
    text.reserve(256 + m_data.value().size() + m_description.value().size());
    const auto line = [&text](const char* key, const std::string& value) {
        text += key;
        text += '=';
        text += value;
        text += '\n';
    };
    // Keys are in alphabetical order, so a new one must be put in its sorted place. Data set from
    // text already ends in a line feed, so "a\n" is written as "data=a", followed by an empty
    // line.
    line("data", m_data.value());
    line("description", m_description.value());
    line("domains", _record().string());
    line("enabled", m_enabled.value() ? "true" : "false");
    line("mod_time", modTime().value().dateUTC());
    line("name", m_name.value());
    line("oid", std::to_string(oid()));
    return text;
}

// Absent keys fall into two groups. Without oid, mod_time or domains the object keeps its present
// values, while description, enabled and data are reset to defaults. So "name=web" on an existing
// policy empties its description and data and enables it.
void CPrstTFTPPolicy::_set(const hlx::CStringMap& given) {
    const hlx::CStringMap pairs(given);
    if (pairs.exists("oid"))
        setOID(pairs.getLong("oid"));
    if (pairs.exists("mod_time")) {
        // An unreadable time stores time 0.
        hlx::CTimeT time(0);
        time.set(pairs.get("mod_time"));
        modTime() = time;
    }
    if (pairs.exists("domains"))
        _record().fromString(pairs.get("domains"));
    // The name is the one required key. It is checked after oid, mod_time and domains were
    // applied, so those may have changed when this raises.
    if (!pairs.exists("name"))
        hlx::raise(HLX_SITE("CPrstTFTPPolicy::_set"), HLX_MSG("Cannot set package record from text."),
                   HLX_MSG("Missing key 'name'."));
    m_name = pairs.get("name");
    m_description = pairs.get("description", std::string());
    m_enabled = pairs.getBool("enabled", true);
    // Normalized on the way in, so stored data is either empty or ends in exactly one line feed.
    m_data = policyText(pairs.get("data", std::string()));
}

// Turns the memberships into arguments for the policy table and runs the query named
// "tftp_policy.dom" with them; mode and count are passed through.
CPrstTFTPPolicy::list_t* CPrstTFTPPolicy::fastSelectRec(const CDomainMemberships& memberships, int32_t mode,
                                                        int32_t count) {
    // An object with a complex id is refused before any argument is built.
    if (static_cast<CPrstUserBase&>(*this).id().isComplex())
        hlx::raise<CPrstException<2>>(HLX_SITE("CPrstTFTPPolicy::fastSelectRec"),
                                      HLX_MSG("Cannot select persistent objects."), HLX_MSG("Incompatible types."));
    hlx::CStringMap arguments;
    CPrstSecuredObjectImpl::addDomainArgs(memberships, TFTP_POLICY_TABLE_NAME(), arguments);
    return fastSelect(TFTP_POLICY_DOM(), arguments, 0, mode, count);
}

// The new object shares this one's context and takes over its clone flags.
CPrstTFTPPolicy* CPrstTFTPPolicy::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstTFTPPolicy(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstTFTPPolicy* CPrstTFTPPolicy::newInstance(bool persistent) {
    return new CPrstTFTPPolicy(context(), persistent);
}
