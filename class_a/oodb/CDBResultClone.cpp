#include "oodb/CDBResultClone.h"

#include "oodb/CDBFieldInterface.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CIDBTraverseService.h"
#include "standard/hlx_text.h"

#include <utility>

CDBResultClone::CDBResultClone(CDBResultPrototype* prototype, bool clone, std::unique_ptr<CDBLargeBlobMap> largeObjects,
                               const CDBDataPtr& data)
    : CDBStringMap(prototype->tableName()), m_prototype(prototype), m_context(prototype->context()),
      m_data(std::make_unique<CDBNoLockDataPtr>(data)), m_largeObjects(std::move(largeObjects)), m_clone(clone) {
    // Only the values: the prototype's own flags are not the new record's.
    hlx::CStringMap::operator=(*prototype);
    prototype->_attach(this);
}

CDBResultClone::CDBResultClone(const std::string& tableName, CDBBaseSession* context,
                               std::unique_ptr<CDBLargeBlobMap> largeObjects)
    : CDBStringMap(tableName), m_context(context), m_largeObjects(std::move(largeObjects)) {}

CDBResultClone::~CDBResultClone() {
    if (m_prototype != nullptr)
        m_prototype->_detach(this);
}

bool CDBResultClone::assign(const CDBResultClone& other) {
    CDBStringMap copy(other);
    swap(copy);
    setModified(true);
    setHasData(other.hasData());
    return true;
}

bool CDBResultClone::_cacheKey(int32_t& key) const noexcept {
    try {
        key = static_cast<int32_t>(pk());
        return true;
    } catch (...) {
        return false;
    }
}

int32_t CDBResultClone::release() noexcept {
    if (--m_refCount > 0)
        return m_refCount;
    int32_t key = 0;
    if (m_prototype != nullptr && _cacheKey(key) && key != 0 && m_prototype->findRaw(key) == this) {
        // The cache's own pointer brings the count back to 1 as the entry goes, not to 0 again.
        m_refCount = 2;
        m_prototype->remove(key);
    }
    delete this;
    return 0;
}

void CDBResultClone::markDeleted() {
    m_deleted = true;
    setModified(true);
}

void CDBResultClone::unmarkDeleted() {
    m_deleted = false;
    setModified(true);
}

int32_t CDBResultClone::accept(CIDBTraverseService& service) {
    return service.visit(this);
}

bool CDBResultClone::accept(CIDBTraverseService& service, void* argument) {
    bool visited = false;
    const bool prepared = service.prepare(argument);
    if (prepared)
        visited = service.visit(this) != 0;
    service.complete(argument);
    return prepared && visited;
}

void CDBResultClone::storeField1(const std::string& column, const CDBFieldInterface& field) {
    set(column, field.stringValue());
}

void CDBResultClone::storeField2(const std::string& column, const CDBFieldInterface& field) {
    std::string text = field.stringValue();
    hlx::rtrim(text, ' ');
    hlx::rtrim(text, '\n');
    set(column, text);
}

void CDBResultClone::storeField3(const std::string& column, const CDBFieldInterface& field) {
    set(column, field.stringValue());
}

void CDBResultClone::storeField4(const std::string& column, const CDBFieldInterface& field) {
    set(column, field.stringValue());
}

void CDBResultClone::storeField5(const std::string& column, const CDBFieldInterface& field) {
    set(column, field.stringValue());
}

void CDBResultClone::storeField6(const std::string& column, const CDBFieldInterface& field) {
    std::string text = field.stringValue();
    hlx::rtrim(text, ' ');
    set(column, text);
}

void CDBResultClone::storeField7(const std::string& column, const CDBFieldInterface& field) {
    set(column, field.stringValue());
}
