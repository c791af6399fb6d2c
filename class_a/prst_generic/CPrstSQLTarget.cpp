#include "prst_generic/CPrstSQLTarget.h"

#include "prst_generic/CPrstGenericNames.h"
#include "standard/CStringMap.h"

namespace {
const char* const kTargetString = "[__DB_TYPE_STRING__]";
} // namespace

std::string CPrstSQLTarget::classNameConstant() {
    return "CPrstSQLTarget";
}

const std::string& CPrstSQLTarget::tableName() {
    return SQL_TARGET_TABLE_NAME();
}

const std::string& CPrstSQLTarget::QUERY_TARGET_NAME() {
    static const std::string name("query.target_name");
    return name;
}

CPrstSQLTarget::CPrstSQLTarget(CPrstController* controller, bool persistent)
    : CPrstSQLTarget(controller, std::string(), persistent) {}

CPrstSQLTarget::CPrstSQLTarget(CPrstController* controller, const std::string& name, bool persistent)
    : CIPersistentObject(controller, classNameConstant(), false, tableName(), tableName(), persistent),
      m_name("NAME", kTargetString, tableName(), name, this) {}

CPrstSQLTarget::CPrstSQLTarget(CPrstController* controller, const CPrstID& id, bool persistent)
    : CIPersistentObject(controller, id, tableName(), persistent),
      m_name("NAME", kTargetString, tableName(), std::string(), this) {}

CPrstSQLTarget::~CPrstSQLTarget() = default;

bool CPrstSQLTarget::fromString(const std::string& text) {
    const hlx::CStringMap pairs(text, "\n", 0, false);
    setName(pairs.get("name", std::string()));
    return true;
}

std::string CPrstSQLTarget::string() const {
    hlx::CStringMap pairs(false);
    pairs.set("name", name());
    return pairs.string();
}

CPrstSQLTarget::list_t* CPrstSQLTarget::selectByName(CPrstSQLTarget& object, const std::string& name, int32_t mode,
                                                     int32_t count) {
    hlx::CStringMap arguments;
    arguments.set("NAME", name);
    return object.fastSelect(QUERY_TARGET_NAME(), arguments, 0, mode, count);
}

CPrstSQLTarget* CPrstSQLTarget::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstSQLTarget(controller(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstSQLTarget* CPrstSQLTarget::newInstance(bool persistent) {
    return new CPrstSQLTarget(controller(), persistent);
}
