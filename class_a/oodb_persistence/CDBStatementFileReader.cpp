#include "oodb_persistence/CDBStatementFileReader.h"

#include "standard/CException.h"
#include "standard/CStringMap.h"

namespace {

// In the order in which a record lacking several of them is refused.
const char* const kRequiredKeys[][2] = {
    {"name", "Missing key 'name'."},           {"group", "Missing key 'group'."},
    {"arg_names", "Missing key 'arg_names'."}, {"arg_types", "Missing key 'arg_types'."},
    {"statement", "Missing key 'statement'."},
};

const char* const kKnownKeys[] = {"name",          "group",      "arg_names",    "arg_types",   "statement",
                                  "function_name", "cursor_num", "generic_args", "description", "precompile"};

} // namespace

CDBStatementFileReader::CDBStatementFileReader(CMasterController* masterController)
    : CSpecFileReader(masterController, "*.inc") {}

CDBStatementFileReader::~CDBStatementFileReader() = default;

const CDBStatementSpec& CDBStatementFileReader::find(const std::string& name) const {
    const_iterator it = m_statements.find(name);
    if (it == m_statements.end())
        HLX_THROW("CDBStatementFileReader::find", HLX_MSG("Cannot locate sql spec file '%1'.").push(name),
                  HLX_MSG("No such file."));
    return it->second;
}

void CDBStatementFileReader::_processRecord(const std::string& record, unsigned line) {
    hlx::CStringMap fields(record, "\n", 0, false);
    const auto refuse = [this, line](const hlx::CMessage& reason) {
        HLX_THROW("CDBStatementFileReader::_processRecord",
                  HLX_MSG("Invalid record at line %1 in sql statement spec file.").push(line), reason);
    };
    for (const auto& [key, reason] : kRequiredKeys)
        if (!fields.exists(key))
            refuse(HLX_MSG(reason));

    CDBStatementSpec spec;
    spec.setName(fields.get("name"));
    spec.setGroup(fields.get("group"));
    spec.setArgNames(fields.get("arg_names"));
    spec.setArgTypes(fields.get("arg_types"));
    spec.setStatement(fields.get("statement"));
    spec.setFunctionName(fields.get("function_name"));
    spec.setCursorNum(fields.getLong("cursor_num", 0));
    spec.setGenericArgs(fields.get("generic_args"));
    spec.setDescription(fields.get("description"));
    spec.setPrecompile(fields.getBool("precompile", false));

    if (m_cursorNumbers.count(spec.cursorNum()) != 0)
        HLX_THROW("CDBStatementFileReader::_processRecord",
                  HLX_MSG("Duplicate sql cursor number at line %1 in sql statement spec file.").push(line),
                  HLX_MSG("Cursor numbers overlap."));
    for (const char* key : kKnownKeys)
        fields.erase(key);
    // Checked before the statement is kept, so that a refused record takes no cursor number.
    if (!fields.empty())
        refuse(HLX_MSG("Unrecognized key '%1'.").push(fields.begin()->first));

    m_cursorNumbers.insert(spec.cursorNum());
    m_statements[spec.name()] = spec;
}
