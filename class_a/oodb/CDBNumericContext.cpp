/*
 * Positions a table on records by a numeric key through one index tag. start goes to the stored
 * key, or to the first record when the key is -1, and step then moves on and keeps m_key at the
 * record reached. find and the range seeks leave m_key alone. Table calls answer with a status: 0
 * is success, 2 means no such record, and other values are raised as errors.
 */
#include "oodb/CDBNumericContext.h"

#include "oodb/CDBConstants.h"
#include "oodb/CDBDataPtr.h"
#include "oodb/CDBException.h"
#include "oodb/CDBFieldInterface.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBTableInterface.h"
#include "oodb/CDBTableInterfaceProxy.h"

#include <cstdlib>

CDBNumericContext::CDBNumericContext() : CDBNumericContext(PRIMARY_INDEX_TAG(), PRIMARY_KEY_NAME(), -1) {}

// Keys stay within 31 bits, so the unsigned primary key reads the same as a signed one.
CDBNumericContext::CDBNumericContext(const CDBResultClone* record)
    : CDBNumericContext(PRIMARY_INDEX_TAG(), PRIMARY_KEY_NAME(), static_cast<int32_t>(record->pk())) {}

CDBNumericContext::CDBNumericContext(const std::string& tag, const std::string& keyColumn, int32_t key)
    : m_keyColumn(keyColumn), m_key(key), m_tag(tag) {}

CDBNumericContext::~CDBNumericContext() = default;

// The copy gets the given key with the same tag and key column; the record number is not passed
// on.
CDBNumericContext* CDBNumericContext::clone(int32_t key) const {
    return new CDBNumericContext(m_tag, m_keyColumn, key);
}

bool CDBNumericContext::seekRange(CDBDataPtr* data, const hlx::CStringMap& bounds) {
    // No tag is selected here. The outcome is true or an exception, also when the range holds no
    // record.
    const int32_t status = CDBDataPtr::proxyOf(data).tableInterface()->seekRange(bounds);
    if (status != 0)
        _reportError(status, bounds);
    return true;
}

bool CDBNumericContext::start(CDBDataPtr* data) {
    return _start(data, false);
}

bool CDBNumericContext::startNext(CDBDataPtr* data) {
    return _start(data, true);
}

bool CDBNumericContext::_start(CDBDataPtr* data, bool second) {
    CDBTableInterfaceProxy& proxy = CDBDataPtr::proxyOf(data);
    CDBTableInterface& table = *proxy.tableInterface();
    if (table.isEmpty())
        return false;
    // step selects the tag again only when told to, so a plain walk relies on this selection
    // staying in force.
    table.selectTag(m_tag, 0);
    int32_t status = 0;
    // A second search passes m_key as it is, even -1; the first-record case belongs to start
    // alone.
    if (second) {
        status = table.seekNext(static_cast<double>(m_key));
    } else if (m_key == -1) {
        status = table.first();
        // Replaces the -1, so a later start seeks this record's key instead of going to the first
        // record again.
        m_key = _readKey(proxy);
        m_recordNumber = table.recordNumber();
    } else {
        status = table.seek(static_cast<double>(m_key));
    }
    // Status 2 becomes an ordinary false here, unlike in _find, where a missing record raises.
    if (status != 0 && status != 2)
        _reportError(status, m_key);
    return !table.atEnd() && status != 2;
}

bool CDBNumericContext::seekRange(CDBDataPtr* data, const std::string& firstName, const std::string& secondName,
                                  CDBResultClone* firstRecord, CDBResultClone* secondRecord) {
    hlx::CStringMap bounds(true);
    bounds.set(firstName, std::to_string(firstRecord->pk()));
    bounds.set(secondName, std::to_string(secondRecord->pk()));
    return seekRange(data, bounds);
}

bool CDBNumericContext::find(CDBDataPtr* data, CDBResultClone* record) {
    return _find(data, record, false);
}

bool CDBNumericContext::findNext(CDBDataPtr* data, CDBResultClone* record) {
    return _find(data, record, true);
}

bool CDBNumericContext::_find(CDBDataPtr* data, CDBResultClone* record, bool second) {
    CDBTableInterface& table = *CDBDataPtr::proxyOf(data).tableInterface();
    table.selectTag(m_tag, 0);
    const auto key = static_cast<int32_t>(record->pk());
    // A double represents every 32-bit integer exactly, so the conversion cannot turn one key into
    // another.
    const int32_t status = second ? table.seekNext(static_cast<double>(key)) : table.seek(static_cast<double>(key));
    if (status != 0)
        _reportError(status, key);
    return true;
}

bool CDBNumericContext::step(CDBDataPtr* data, bool reselect) {
    CDBTableInterfaceProxy& proxy = CDBDataPtr::proxyOf(data);
    CDBTableInterface& table = *proxy.tableInterface();
    if (reselect)
        table.selectTag(m_tag, 0);
    if (table.isEmpty())
        return false;
    const int32_t status = table.next();
    if (status != 0) {
        // Status 2 ends the walk quietly, with m_key still at the last record read.
        if (status != 2)
            _reportError(status, m_key);
        return false;
    }
    m_key = _readKey(proxy);
    return true;
}

int32_t CDBNumericContext::_readKey(CDBTableInterfaceProxy& proxy) const {
    const std::string text = proxy.requireField(m_keyColumn).stringValue();
    // Base 0 goes by the prefix: 31 and 0x1F both give 31, while 010 gives 8. Empty text gives 0.
    return static_cast<int32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

void CDBNumericContext::_reportError(int32_t status, int32_t key) {
    if (status == 2)
        hlx::raise<CDBException<14>>(HLX_SITE("CDBNumericContext::_reportError"),
                                     HLX_MSG("Unable to find record with key %1.").push(key),
                                     HLX_MSG("No such record."), 0, hlx::CException::warning);
    hlx::raise<CDBException<14>>(HLX_SITE("CDBNumericContext::_reportError"),
                                 HLX_MSG("Error while seeking on key value %1.").push(key), HLX_MSG("No such record."),
                                 0, hlx::CException::warning);
}

void CDBNumericContext::_reportError(int32_t status, const hlx::CStringMap& bounds) {
    std::string low;
    std::string high;
    // The first two entries in the map's own order stand as low and high, whatever their names; a
    // missing one prints as empty text.
    auto it = bounds.begin();
    if (it != bounds.end())
        low = (it++)->second;
    if (it != bounds.end())
        high = it->second;
    if (status == 2)
        hlx::raise<CDBException<14>>(
            HLX_SITE("CDBNumericContext::_reportError"),
            HLX_MSG("Unable to find any records within the range <%1,%2>.").push(low).push(high),
            HLX_MSG("No such record."), 0, hlx::CException::warning);
    hlx::raise<CDBException<14>>(
        HLX_SITE("CDBNumericContext::_reportError"),
        HLX_MSG("A database error occured while searching for range <%1,%2>.").push(low).push(high),
        HLX_MSG("No such record."), 0, hlx::CException::warning);
}
