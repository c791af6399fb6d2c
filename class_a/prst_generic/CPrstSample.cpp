#include "prst_generic/CPrstSample.h"

#include "prst_generic/CPrstGenericNames.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "standard/CTimeT.h"

namespace {
const char* const kSampleLong = "[__DB_TYPE_LONG__]";
const char* const kSampleBlob = "[__DB_TYPE_BINARY_BLOB__]";
} // namespace

std::string CPrstSample::classNameConstant() {
    return SAMPLE_CLASS_NAME();
}

const std::string& CPrstSample::tableName() {
    return SAMPLE_TABLE_NAME();
}

CPrstSample::CPrstSample(CPrstContext* context, bool persistent)
    : CPersistentSecuredObject(context, classNameConstant(), false, tableName(), tableName(), persistent),
      m_version("VERSION", kSampleLong, tableName(), 0, this),
      m_rawData("RAWDATA", kSampleBlob, tableName(), hlx::CHexStore(), this) {
    _setAttrsState(true);
}

CPrstSample::CPrstSample(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPersistentSecuredObject(context, id, tableName(), persistent), m_version("VERSION", kSampleLong, tableName(), this),
      m_rawData("RAWDATA", kSampleBlob, tableName(), this) {
    _setAttrsState(true);
}

CPrstSample::~CPrstSample() = default;

bool CPrstSample::fromString(const std::string& text) {
    const hlx::CStringMap pairs(text, "\n", 0, false);
    hlx::CHexStore raw;
    bool read = true;
    if (pairs.exists("rawdata")) {
        try {
            read = raw.fromHex(pairs.get("rawdata"));
        } catch (hlx::CException&) {
            read = false;
        }
    }
    if (!read)
        hlx::raise(HLX_SITE("CPrstSample::string"), HLX_MSG("Failed to set a sample record from text."),
                   HLX_MSG("Invalid hex data '%1'.").push(pairs.get("rawdata")));
    if (pairs.exists("oid"))
        setOID(pairs.getLong("oid"));
    if (pairs.exists("version"))
        m_version = pairs.getLong("version");
    if (pairs.exists("rawdata"))
        m_rawData = raw;
    _setDomainsAndTime(pairs);
    return true;
}

std::string CPrstSample::string() const {
    hlx::CStringMap pairs(false);
    pairs.set("version", m_version.value());
    pairs.set("rawdata", m_rawData.value().string());
    pairs.set("domains", _record().string());
    pairs.set("mod_time", modTime().value().dateUTC());
    pairs.set("oid", std::to_string(oid()));
    return pairs.string();
}

CPrstSample* CPrstSample::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstSample(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstSample* CPrstSample::newInstance(bool persistent) {
    return new CPrstSample(context(), persistent);
}
