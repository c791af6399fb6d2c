#include "oodb_persistence/CDBTableGroupFileReader.h"

#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "standard/hlx_text.h"

#include <vector>

CDBTableGroupFileReader::CDBTableGroupFileReader(CMasterController* masterController)
    : CSpecFileReader(masterController, "*.inc") {}

CDBTableGroupFileReader::~CDBTableGroupFileReader() = default;

const CDBTableGroupSpec& CDBTableGroupFileReader::find(const std::string& name) const {
    groups_t::const_iterator it = m_groups.find(name);
    if (it == m_groups.end())
        HLX_THROW("CDBTableGroupFileReader::find", HLX_MSG("Cannot locate table group '%1'.").push(name),
                  HLX_MSG("Spec group does not exist."));
    return it->second;
}

void CDBTableGroupFileReader::_processRecord(const std::string& record, unsigned line) {
    hlx::CStringMap fields(record, "\n", 0, false);
    const auto refuse = [this, line](const hlx::CMessage& reason) {
        HLX_THROW("CDBTableGroupFileReader::_processRecord",
                  HLX_MSG("Invalid record at line %1 in table group file.").push(line), reason);
    };
    if (!fields.exists("group"))
        refuse(HLX_MSG("Missing key 'group'."));
    if (!fields.exists("tables"))
        refuse(HLX_MSG("Missing key 'tables'."));

    CDBTableGroupSpec spec;
    spec.setName(fields.get("group"));
    spec.setDescription(fields.get("description"));
    std::vector<std::string> entries;
    hlx::split(fields.get("tables"), entries, ',');
    CDBTableGroupSpec::tables_t tables;
    for (std::string& entry : entries) {
        hlx::ltrim(entry, ' ');
        hlx::rtrim(entry, ' ');
        tables.insert(entry);
    }
    spec.setTables(tables);

    for (const char* key : {"group", "tables", "description"})
        fields.erase(key);
    if (!fields.empty())
        refuse(HLX_MSG("Unrecognized key '%1'.").push(fields.begin()->first));
    m_groups[spec.name()] = spec;
}
