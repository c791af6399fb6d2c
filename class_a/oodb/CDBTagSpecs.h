#pragma once

#include "oodb/CDBTagSpec.h"

#include <cstdint>
#include <string>

// The named holder in which one tag spec travels to the database plug-in. It is free while the
// stored spec's name is empty; the first insert fills it and every further one is refused.
class CDBTagSpecs {
public:
    CDBTagSpecs() = default;
    // The serial is the creator's running count of the holders it made.
    CDBTagSpecs(const std::string& name, int32_t serial) : m_name(name), m_serial(serial) {}
    CDBTagSpecs(const CDBTagSpecs& other) = default;
    CDBTagSpecs& operator=(const CDBTagSpecs& other);
    virtual ~CDBTagSpecs();

    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    int32_t serial() const { return m_serial; }
    const CDBTagSpec& spec() const { return m_spec; }

    // Names the caller's spec and stores a copy of it; an occupied holder throws CDBException<16>
    // and stays as it was.
    void insert(const std::string& name, CDBTagSpec& spec);
    // The stored spec takes the map when it is called exactly that name; otherwise this throws
    // CDBException<16> and the map stays the caller's.
    void setAdapterInfo(const std::string& name, CDBAdapterInfo* info);

private:
    std::string m_name;
    CDBTagSpec m_spec;
    int32_t m_serial = 0;
};
