#pragma once

#include <cstdint>
#include <string>

class CDBResultClone;

// A position in a table by a numeric key through an index tag: the key column, the tag, the current
// key (-1: none, a walk starts at the first record) and the record number where a walk started.
class CDBNumericContext {
public:
    // Column "PK", tag "TAG_PRIM", key -1.
    CDBNumericContext();
    // The record's primary key, column "PK", tag "TAG_PRIM".
    explicit CDBNumericContext(const CDBResultClone* record);
    CDBNumericContext(const std::string& tag, const std::string& keyColumn, int32_t key);
    CDBNumericContext(const CDBNumericContext& other) = default;
    CDBNumericContext& operator=(const CDBNumericContext& other) = default;
    virtual ~CDBNumericContext();

    // A new context of this tag and column at the key; the caller owns it.
    virtual CDBNumericContext* clone(int32_t key) const;

    int32_t key() const { return m_key; }
    void setKey(int32_t key) { m_key = key; }
    int32_t recordNumber() const { return m_recordNumber; }
    void setRecordNumber(int32_t number) { m_recordNumber = number; }
    const std::string& keyColumn() const { return m_keyColumn; }
    const std::string& tag() const { return m_tag; }

private:
    std::string m_keyColumn;
    int32_t m_key;
    std::string m_tag;
    int32_t m_recordNumber = -1;
};
