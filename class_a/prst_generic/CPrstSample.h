#pragma once

#include "oodb_persistence/CPrstAttr.h"
#include "prst_generic/CPersistentSecuredObject.h"
#include "standard/CHexStore.h"

#include <cstdint>
#include <string>

class CPrstContext;

// A sample (hlx_sample): raw bytes with a version number. Text form: key=value lines domains,
// mod_time, oid, rawdata (hex pairs), version.
class CPrstSample : public CPersistentSecuredObject<CPrstSample> {
public:
    static std::string classNameConstant();
    static const std::string& tableName();

    CPrstSample(CPrstContext* context, bool persistent);
    CPrstSample(CPrstContext* context, const CPrstID& id, bool persistent);
    ~CPrstSample() override;

    // Sets the keys the text carries; a "rawdata" that is not hex is refused before anything changed.
    bool fromString(const std::string& text) override;
    std::string string() const override;

    int32_t version() const { return m_version.value(); }
    const hlx::CHexStore& rawData() const { return m_rawData.value(); }

    CPrstSample* newInstance(const CPrstID& id, bool persistent) override;
    CPrstSample* newInstance(bool persistent) override;

private:
    CPrstAttr<int32_t> m_version;
    CPrstBinaryAttr<hlx::CHexStore> m_rawData;
};
