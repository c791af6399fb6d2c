#pragma once

#include <cstdint>
#include <string>

// One foreign key of a table, as its record prototype describes it: the referring column, the
// key column and the table of the records it refers to. The 64-bit value, the two further texts
// and the number belong to the back end; this layer only carries them.
class CDBForeignKeyClass {
public:
    CDBForeignKeyClass(const std::string& name, const std::string& refColumn, const std::string& refPrototype,
                       int32_t number)
        : m_name(name), m_refColumn(refColumn), m_refPrototype(refPrototype), m_number(number) {}
    CDBForeignKeyClass(const CDBForeignKeyClass& other) = default;
    CDBForeignKeyClass& operator=(const CDBForeignKeyClass& other) = default;
    virtual ~CDBForeignKeyClass();

    const std::string& name() const { return m_name; }
    const std::string& refColumn() const { return m_refColumn; }
    const std::string& refPrototype() const { return m_refPrototype; }
    int32_t number() const { return m_number; }

    uint64_t value() const { return m_value; }
    void setValue(uint64_t value) { m_value = value; }
    const std::string& firstText() const { return m_firstText; }
    void setFirstText(const std::string& text) { m_firstText = text; }
    const std::string& secondText() const { return m_secondText; }
    void setSecondText(const std::string& text) { m_secondText = text; }

private:
    std::string m_name;
    std::string m_refColumn;
    uint64_t m_value = 0;
    std::string m_refPrototype;
    std::string m_firstText;
    std::string m_secondText;
    int32_t m_number;
};
