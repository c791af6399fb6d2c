/*
 * Keeps one table row as text by column name and moves it between the map and the table's fields.
 * _read fills the map from fields with an output store; _write sends values to fields with an
 * input store and then flushes. Records are reference counted, and the last release takes the
 * record out of its prototype's cache before deleting it.
 */
#include "oodb/CDBResultClone.h"

#include "oodb/CDBConstants.h"
#include "oodb/CDBDataPtr.h"
#include "oodb/CDBException.h"
#include "oodb/CDBFieldInterface.h"
#include "oodb/CDBFieldType.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBTableInterface.h"
#include "oodb/CDBTableInterfaceProxy.h"
#include "oodb/CIDBTraverseService.h"
#include "standard/hlx_text.h"

#include <utility>

CDBResultClone::CDBResultClone(CDBResultPrototype* prototype, bool clone, std::unique_ptr<CDBLargeBlobMap> largeObjects,
                               const CDBDataPtr& data, bool values)
    : CDBStringMap(prototype->tableName()), m_prototype(prototype), m_context(prototype->context()),
      m_data(std::in_place, data), m_largeObjects(std::move(largeObjects)), m_clone(clone) {
    // Only the values: the prototype's own flags are not the new record's.
    if (values)
        hlx::CStringMap::operator=(*prototype);
    // Attaching comes last: if copying the values throws, no destructor runs to detach a
    // half-built record.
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
    // Copying before the swap leaves this record as it was if the copy fails. Large objects are
    // not taken over.
    CDBStringMap copy(other);
    swap(copy);
    setModified(true);
    setHasData(other.hasData());
    return true;
}

bool CDBResultClone::_cacheKey(int32_t& key) const noexcept {
    // Swallows everything because release is noexcept, where an escaping exception would end the
    // program.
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
    // The key has to be read before the lookup uses it. Key 0 is not looked up, and the pointer
    // comparison spares another record cached under the same key.
    if (m_prototype != nullptr && _cacheKey(key) && key != 0 && m_prototype->findRaw(key) == this) {
        // The cache's own pointer brings the count back to 1 as the entry goes, not to 0 again.
        m_refCount = 2;
        // From a count of 1 the steps are 1 to 0, set to 2, then back to 1 in the nested release,
        // which returns early, so the delete runs once.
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

bool CDBResultClone::checkDeleted(CDBDataPtr* data) {
    const bool deleted = CDBDataPtr::proxyOf(data).tableInterface()->rowDeleted();
    // Only sets the mark: a row that is not deleted leaves an earlier mark in place.
    if (deleted)
        markDeleted();
    return deleted;
}

void CDBResultClone::setStateFlag(bool state) {
    m_stateFlag = state;
    setStateNoted(false);
}

bool CDBResultClone::checkEnd(CDBDataPtr* data) {
    const bool end = CDBDataPtr::proxyOf(data).tableInterface()->atEnd();
    if (end) {
        setEndOfTable(true);
        setStateFlag(true);
    }
    return end;
}

bool CDBResultClone::_read(CDBDataPtr* data) {
    CDBTableInterfaceProxy& proxy = CDBDataPtr::proxyOf(data);
    for (auto it = proxy.begin(); it != proxy.end(); ++it) {
        const CDBFieldInterface* field = it->second;
        // A field skipped here keeps whatever value the map already held for its column.
        if (!field->hasOutputStore())
            continue;
        if (field->fieldType() != CDBFieldType::TYPE_BINARY_BLOB)
            field->forward(*this);
        else if (m_largeObjects != nullptr)
            it->second->loadBlob((*m_largeObjects)[field->name()]);
    }
    // Cleared after the loop, so a freshly read record counts as unmodified whatever storing the
    // values did to the flag.
    setModified(false);
    setHasData(true);
    return true;
}

bool CDBResultClone::_write(CDBDataPtr* data) {
    CDBTableInterfaceProxy& proxy = CDBDataPtr::proxyOf(data);
    const auto fieldOf = [&proxy](const std::string& column) -> CDBFieldInterface* {
        const auto it = proxy.findField(column);
        return it != proxy.end() ? it->second : nullptr;
    };
    for (const auto& [column, value] : *this) {
        CDBFieldInterface* field = fieldOf(column);
        if (field == nullptr || !field->hasInputStore())
            continue;
        if (column == PRIMARY_KEY_NAME())
            field->setDouble(static_cast<double>(pk()));
        else if (field->fieldType() != CDBFieldType::TYPE_BINARY_BLOB)
            field->setText(value.c_str());
    }
    if (m_largeObjects != nullptr)
        for (const auto& [column, blob] : *m_largeObjects)
            if (CDBFieldInterface* field = fieldOf(column); field != nullptr && field->hasInputStore())
                field->setBlob(blob);
    // A failure leaves the new values in the fields. Success does not clear the record's modified
    // flag here.
    if (proxy.tableInterface()->flush() != 0)
        hlx::raise<CDBException<3>>(HLX_SITE("CDBResultClone::_write"), HLX_MSG("Failed to write table record."),
                                    HLX_MSG("The database write failed."));
    return true;
}

bool CDBResultClone::applyPrototype(CDBResultPrototype* prototype, int32_t value) {
    return false;
}

int32_t CDBResultClone::accept(CIDBTraverseService& service) {
    return service.visit(this);
}

bool CDBResultClone::accept(CIDBTraverseService& service, void* argument) {
    bool visited = false;
    const bool prepared = service.prepare(argument);
    if (prepared)
        visited = service.visit(this) != 0;
    // Runs even when prepare refused, so a service has to accept complete without a visit.
    service.complete(argument);
    return prepared && visited;
}

void CDBResultClone::storeField1(const std::string& column, const CDBFieldInterface& field) {
    set(column, field.stringValue());
}

void CDBResultClone::storeField2(const std::string& column, const CDBFieldInterface& field) {
    std::string text = field.stringValue();
    // The order matters: "abc\n " loses the space, then the newline, and gives "abc", while "abc
    // \n" loses only the newline and keeps its space.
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
    // Trims spaces only, so "abc\n " becomes "abc\n" and keeps the newline that storeField2 would
    // drop.
    hlx::rtrim(text, ' ');
    set(column, text);
}

void CDBResultClone::storeField7(const std::string& column, const CDBFieldInterface& field) {
    set(column, field.stringValue());
}
