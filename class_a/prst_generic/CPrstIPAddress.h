#pragma once

#include "oodb_persistence/CIPersistentObject.h"
#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstDefaultConstruction.h"
#include "standard/CIPAddress.h"

#include <cstdint>
#include <string>

class CPrstController;

// An IP address of a row of another table (hlx_address): the address (ADDR) and the row's key and
// table (SRC_PK, SRC_TABLE). Text form "address" alone.
class CPrstIPAddress : public CIPersistentObject<CPrstIPAddress> {
public:
    static std::string classNameConstant();

    // An empty address with an identifier of its own.
    CPrstIPAddress(CPrstController* controller, bool persistent);
    CPrstIPAddress(CPrstController* controller, const CPrstID& id, bool persistent);
    ~CPrstIPAddress() override;

    // An address that does not read throws and leaves the object unchanged.
    bool fromString(const std::string& text) override;
    std::string string() const override;

    const hlx::CIPAddress& address() const { return m_address.value(); }
    void setAddress(const hlx::CIPAddress& address) { m_address = address; }
    void setSource(int32_t pk, const std::string& table) {
        m_sourcePK = pk;
        m_sourceTable = table;
    }
    int32_t sourcePK() const { return m_sourcePK.value(); }
    const std::string& sourceTable() const { return m_sourceTable.value(); }

    CPrstIPAddress* newInstance(const CPrstID& id, bool persistent) override;
    CPrstIPAddress* newInstance(bool persistent) override;
    std::string metaClassName() const override { return classNameConstant(); }

private:
    CPrstAttr<hlx::CIPAddress> m_address;
    CPrstAttr<int32_t> m_sourcePK;
    CPrstAttr<std::string> m_sourceTable;
};

template <>
struct CPrstDefaultConstruction<CPrstIPAddress> {
    static constexpr bool exists = true;
    static CPrstIPAddress* create(CPrstController* controller, const CPrstID& id) {
        return new CPrstIPAddress(controller, id, false);
    }
};
