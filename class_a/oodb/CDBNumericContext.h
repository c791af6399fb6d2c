#pragma once

#include "standard/CStringMap.h"

#include <cstdint>
#include <string>

class CDBDataPtr;
class CDBResultClone;
class CDBTableInterface;
class CDBTableInterfaceProxy;

// A position in a table by a numeric key through an index tag: the key column, the tag, the current
// key (-1: none, a walk starts at the first record) and the record number where a walk started.
// It navigates the table interface behind a data pointer; keys go to the table as "%lf" text, and a
// key read back is the key column's text in base 0 (0x16 hexadecimal, 016 octal). Every failure is a
// CDBException<14> of severity warning.
class CDBNumericContext {
public:
    // Column "PK", tag "TAG_PRIM", key -1.
    CDBNumericContext();
    // The record's primary key, column "PK", tag "TAG_PRIM".
    explicit CDBNumericContext(const CDBResultClone* record);
    CDBNumericContext(const std::string& tag, const std::string& keyColumn, int32_t key);
    CDBNumericContext(const CDBNumericContext& other) = default;
    CDBNumericContext& operator=(const CDBNumericContext& other) = default;
    // The records between the two values of the bounds; any status but 0 throws.
    virtual bool seekRange(CDBDataPtr* data, const hlx::CStringMap& bounds);
    // Positions at the key, or at the first record for key -1 (which then takes that record's key);
    // false for an empty table, at the end, or without such a record.
    virtual bool start(CDBDataPtr* data);
    // The bounds are the records' keys under the two names, compared without letter case.
    virtual bool seekRange(CDBDataPtr* data, const std::string& firstName, const std::string& secondName,
                           CDBResultClone* firstRecord, CDBResultClone* secondRecord);
    // Positions at the record's key; a missing record throws too.
    virtual bool find(CDBDataPtr* data, CDBResultClone* record);
    // A new context of this tag and column at the key; the caller owns it.
    virtual CDBNumericContext* clone(int32_t key) const;
    virtual ~CDBNumericContext();

    // As start and find, through the table's second lookup.
    bool startNext(CDBDataPtr* data);
    bool findNext(CDBDataPtr* data, CDBResultClone* record);
    // To the next record, whose key becomes the context's; false at the end or on a failure, which
    // throws unless it is the end.
    bool step(CDBDataPtr* data, bool reselect);

    int32_t key() const { return m_key; }
    void setKey(int32_t key) { m_key = key; }
    int32_t recordNumber() const { return m_recordNumber; }
    void setRecordNumber(int32_t number) { m_recordNumber = number; }
    const std::string& keyColumn() const { return m_keyColumn; }
    const std::string& tag() const { return m_tag; }

private:
    bool _start(CDBDataPtr* data, bool second);
    bool _find(CDBDataPtr* data, CDBResultClone* record, bool second);
    int32_t _readKey(CDBTableInterfaceProxy& proxy) const;
    [[noreturn]] void _reportError(int32_t status, int32_t key);
    [[noreturn]] void _reportError(int32_t status, const hlx::CStringMap& bounds);

    std::string m_keyColumn;
    int32_t m_key;
    std::string m_tag;
    int32_t m_recordNumber = -1;
};
