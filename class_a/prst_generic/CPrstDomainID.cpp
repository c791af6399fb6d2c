#include "prst_generic/CPrstDomainID.h"

#include "prst_generic/CPrstGenericNames.h"

#include <memory>

namespace {
const char* const kDomainIDLong = "[__DB_TYPE_LONG__]";
const char* const kDomainIDString = "[__DB_TYPE_STRING__]";
const char* const kDomainIDShort = "[__DB_TYPE_SHORT__]";

const std::string& DOMAINID_ID() {
    static const std::string name("domainid.id");
    return name;
}
} // namespace

CPrstDomainIDBase::~CPrstDomainIDBase() = default;

bool CPrstDomainIDBase::fromString(const std::string& text) {
    _readDomainText(text);
    return true;
}

std::string CPrstDomainIDBase::string() const {
    return _domainText();
}

std::string CPrstDomainID::classNameConstant() {
    return DOMAIN_ID_CLASS_NAME();
}

std::string CPrstDomainID::sourceText(int32_t domain, const std::string& table) {
    return std::to_string(static_cast<uint32_t>(domain)) + "_" + table;
}

CPrstDomainID::CPrstDomainID(CPrstController* controller, const CPrstID& id, int32_t domain, int32_t srcPK,
                             const std::string& srcText, bool persistent)
    : CDomainID(domain), CPrstDomainIDBase(controller, id, DOMAIN_ID_TABLE_NAME(), persistent),
      m_domain("DOMAIN_ID", kDomainIDLong, DOMAIN_ID_TABLE_NAME(), domain, this),
      m_srcPK("SRC_PK", kDomainIDLong, DOMAIN_ID_TABLE_NAME(), srcPK, this),
      m_srcTable("SRC_TABLE", kDomainIDString, DOMAIN_ID_TABLE_NAME(), srcText, this),
      m_domainType("DOMAIN_TYPE", kDomainIDShort, DOMAIN_ID_TABLE_NAME(), int16_t(0), this) {
    _setAttrsState(false);
}

CPrstDomainID::CPrstDomainID(CPrstController* controller, int32_t domain, int32_t srcPK, const std::string& srcName,
                             bool persistent)
    : CDomainID(domain), CPrstDomainIDBase(controller, classNameConstant(), false, DOMAIN_ID_TABLE_NAME(),
                                           DOMAIN_ID_TABLE_NAME(), persistent),
      m_domain("DOMAIN_ID", kDomainIDLong, DOMAIN_ID_TABLE_NAME(), domain, this),
      m_srcPK("SRC_PK", kDomainIDLong, DOMAIN_ID_TABLE_NAME(), srcPK, this),
      m_srcTable("SRC_TABLE", kDomainIDString, DOMAIN_ID_TABLE_NAME(), srcName, this),
      m_domainType("DOMAIN_TYPE", kDomainIDShort, DOMAIN_ID_TABLE_NAME(), int16_t(0), this) {
    _setAttrsState(false);
    setSource(srcName);
}

CPrstDomainID::CPrstDomainID(CPrstController* controller, int32_t domain, const std::string& srcName, bool persistent)
    : CPrstDomainID(controller, domain, 0, srcName, persistent) {}

CPrstDomainID::CPrstDomainID(const CPrstDomainID& other)
    : CDomainID(other), CPrstDomainIDBase(other), m_domain(other.m_domain, this), m_srcPK(other.m_srcPK, this),
      m_srcTable(other.m_srcTable, this), m_domainType(other.m_domainType, this), m_sourceName(other.m_sourceName) {
    _setAttrsState(false);
}

CPrstDomainID& CPrstDomainID::operator=(const CPrstDomainID& other) {
    if (this == &other)
        return *this;
    setId(other.id());
    m_srcPK = other.m_srcPK;
    m_srcTable = other.m_srcTable;
    return *this;
}

CPrstDomainID& CPrstDomainID::operator=(int32_t domain) {
    setId(domain);
    return *this;
}

CPrstDomainID::~CPrstDomainID() = default;

void CPrstDomainID::setId(int32_t domain) {
    m_domain = domain;
    CDomainID::setId(domain);
}

int32_t CPrstDomainID::id() const {
    return m_domain.value();
}

int32_t CPrstDomainID::type() const {
    return m_domainType.value();
}

void CPrstDomainID::setType(int32_t type) {
    m_domainType = static_cast<int16_t>(type);
    CDomainID::setType(m_domainType.value());
}

CPrstDomainID* CPrstDomainID::createRow(int32_t domain) {
    std::unique_ptr<CPrstDomainID> row(new CPrstDomainID(controller(), domain, m_sourceName, true));
    CPrstDomainID* made = createNew(row.get());
    if (made == row.get())
        row.release();
    return made;
}

void CPrstDomainID::setSource(const std::string& table) {
    m_sourceName = table;
    m_srcTable = sourceText(id(), table);
}

bool CPrstDomainID::matchesSource(int32_t srcPK, const std::string& table) const {
    return m_srcPK.value() == srcPK && m_srcTable.value() == sourceText(id(), table);
}

CPrstDomainID::list_t* CPrstDomainID::selectByID(const CDomainID& domain, int32_t mode, int32_t count) {
    hlx::CStringMap arguments;
    arguments.set("DOMAIN_ID", domain.id());
    return fastSelect(DOMAINID_ID(), arguments, 0, mode, count);
}

CPrstDomainID* CPrstDomainID::createNew(CPrstDomainID* instance) {
    return _factory().createNew(className(), DOMAIN_ID_TABLE_NAME(), false, instance);
}

CPrstDomainID* CPrstDomainID::newInstance(const CPrstID& id, bool persistent) {
    return new CPrstDomainID(controller(), id, this->id(), -1, std::string(), persistent);
}

CPrstDomainID* CPrstDomainID::newInstance(bool persistent) {
    return new CPrstDomainID(controller(), id(), -1, std::string(), persistent);
}

void CPrstDomainID::_postConstruction() {
    CPrstDomainIDBase::_postConstruction();
    _syncDomain();
}

void CPrstDomainID::refresh(int32_t mode, int32_t dbMode) {
    CPrstUserBase::refresh(mode, dbMode);
    _syncDomain();
}

void CPrstDomainID::rollback(int32_t mode, int32_t dbMode) {
    CPrstUserBase::rollback(mode, dbMode);
    _syncDomain();
}

void CPrstDomainID::refresh(const std::string& prototype) {
    CPrstUserBase::refresh(prototype);
    _syncDomain();
}

void CPrstDomainID::rollback(const std::string& prototype) {
    CPrstUserBase::rollback(prototype);
    _syncDomain();
}

void CPrstDomainID::_syncDomain() {
    CDomainID::setId(m_domain.value());
    CDomainID::setType(m_domainType.value());
}
