/*
 * Stores one pairing of a domain id with a name, and converts it to and from text of the form
 * "name:number". Two attributes hold the values, and the selections find records by either of them
 * using a named statement and an argument map. Parsing is strict: text that does not fit raises an
 * exception before either attribute is changed.
 */
#include "prst_generic/CPrstDomainNameID.h"

#include "prst_generic/CPrstGenericNames.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {
const char* const kDomainNameLong = "[__DB_TYPE_LONG__]";
const char* const kDomainNameString = "[__DB_TYPE_STRING__]";

const std::string& DOMAINNAMEID_ID() {
    static const std::string name("domainnameid.id");
    return name;
}

const std::string& DOMAINNAMEID_NAME() {
    static const std::string name("domainnameid.name");
    return name;
}

// The whole text as a signed decimal 32-bit number, read as strtol reads it (leading white space
// and one sign); false for anything else.
bool readDomainNumber(const std::string& text, int32_t& number) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on failure but does not reset it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    // Three cases fail here: no digits at all, something left after the number, and a value too
    // large for long long. For "12x" parsing stops after two of three characters. Comparing with
    // size() also catches a null character inside the text.
    if (end == begin || end != begin + text.size() || errno == ERANGE)
        return false;
    // long long is wider than the result, so 2147483648 parses without ERANGE and has to be
    // refused here. The output argument is left untouched on every failure.
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    number = static_cast<int32_t>(value);
    return true;
}
} // namespace

std::string CPrstDomainNameID::classNameConstant() {
    return DOMAIN_NAME_ID_CLASS_NAME();
}

// The domain 0 and "no name" are starting values for a record addressed by its id.
CPrstDomainNameID::CPrstDomainNameID(CPrstController* controller, const CPrstID& id, bool persistent)
    : CIPersistentObject(controller, id, DOMAIN_NAME_ID_TABLE_NAME(), persistent),
      m_domain("DOMAIN_ID", kDomainNameLong, DOMAIN_NAME_ID_TABLE_NAME(), 0, this),
      m_name("NAME", kDomainNameString, DOMAIN_NAME_ID_TABLE_NAME(), std::string("no name"), this) {}

CPrstDomainNameID::CPrstDomainNameID(CPrstController* controller, int32_t domain, const std::string& name,
                                     bool persistent)
    : CIPersistentObject(controller, classNameConstant(), false, DOMAIN_NAME_ID_TABLE_NAME(),
                         DOMAIN_NAME_ID_TABLE_NAME(), persistent),
      m_domain("DOMAIN_ID", kDomainNameLong, DOMAIN_NAME_ID_TABLE_NAME(), domain, this),
      m_name("NAME", kDomainNameString, DOMAIN_NAME_ID_TABLE_NAME(), name, this) {}

CPrstDomainNameID::CPrstDomainNameID(const CPrstDomainNameID& other)
    : CIPersistentObject(other), m_domain(other.m_domain, this), m_name(other.m_name, this) {}

// Only the two values are copied; the record keeps its own persistent identity.
CPrstDomainNameID& CPrstDomainNameID::operator=(const CPrstDomainNameID& other) {
    if (this != &other) {
        m_domain = other.m_domain;
        m_name = other.m_name;
    }
    return *this;
}

CPrstDomainNameID::~CPrstDomainNameID() = default;

// Returns true or throws, never false. "Sales:12" gives the name "Sales" and the domain 12, while
// "Sales", "Sales:" and "Sales:x" all raise.
bool CPrstDomainNameID::fromString(const std::string& text) {
    std::string rest = text;
    std::string name;
    int32_t number = 0;
    // No colon leaves no rest; a colon at the end an empty one.
    if (!hlx::next_token(rest, ':', name) || rest.empty() || !readDomainNumber(rest, number))
        hlx::raise(HLX_SITE("CPrstDomainNameID::string"), HLX_MSG("Cannot deserialize domain name-id from text."),
                   HLX_MSG("Invalid format '%1'.").push(text));
    setName(name);
    // The text carries no domain type, so the id is always built as a device one.
    setDomainID(CDomainID(number, CDomainID::device));
    return true;
}

std::string CPrstDomainNameID::string() const {
    return m_name.value() + ":" + std::to_string(m_domain.value());
}

const std::string& CPrstDomainNameID::byDomainIDStatement() {
    return DOMAINNAMEID_ID();
}

const std::string& CPrstDomainNameID::byDomainIDArgument() {
    static const std::string name("DOMAIN_ID");
    return name;
}

// Builds the arguments that belong to byDomainIDStatement, so a caller running that statement
// itself uses the same key as selectByDomainID.
hlx::CStringMap CPrstDomainNameID::byDomainIDArguments(int32_t domainID) {
    hlx::CStringMap arguments;
    arguments.set(byDomainIDArgument(), domainID);
    return arguments;
}

CPrstDomainNameID::list_t* CPrstDomainNameID::selectByDomainID(const CDomainID& domain, int32_t mode, int32_t count) {
    return fastSelect(DOMAINNAMEID_ID(), byDomainIDArguments(domain.id()), 0, mode, count);
}

CPrstDomainNameID::list_t* CPrstDomainNameID::selectByName(const std::string& name, int32_t mode, int32_t count) {
    hlx::CStringMap arguments;
    arguments.set("NAME", name);
    return fastSelect(DOMAINNAMEID_NAME(), arguments, 0, mode, count);
}

// Starts from the constructor's default values, whereas the overload without an id hands on this
// record's current domain and name.
CPrstDomainNameID* CPrstDomainNameID::newInstance(const CPrstID& id, bool persistent) {
    return new CPrstDomainNameID(controller(), id, persistent);
}

CPrstDomainNameID* CPrstDomainNameID::newInstance(bool persistent) {
    return new CPrstDomainNameID(controller(), m_domain.value(), m_name.value(), persistent);
}
