/*
 * Stores one argument of an SQL query as a name and a type, and converts the pair to and from
 * key=value text. Every type set through setArgType() passes the value formatter's check first,
 * including one that fromString() reads.
 */
#include "prst_generic/CPrstSQLArg.h"

#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstFormat.h"
#include "prst_generic/CPrstGenericNames.h"
#include "standard/CStringMap.h"

namespace {
const char* const kArgString = "[__DB_TYPE_STRING__]";
} // namespace

std::string CPrstSQLArg::classNameConstant() {
    return "CPrstSQLArg";
}

const std::string& CPrstSQLArg::tableName() {
    return SQL_ARG_TABLE_NAME();
}

// Names the stored select that selectByName() runs.
const std::string& CPrstSQLArg::QUERY_ARG_NAME() {
    static const std::string name("query.arg_name");
    return name;
}

CPrstSQLArg::CPrstSQLArg(CPrstController* controller, bool persistent)
    : CIPersistentObject(controller, classNameConstant(), false, tableName(), tableName(), persistent),
      m_name("NAME", kArgString, tableName(), std::string(), this),
      m_argType("ARG_TYPE", kArgString, tableName(), std::string(), this) {}

CPrstSQLArg::CPrstSQLArg(CPrstController* controller, const CPrstID& id, bool persistent)
    : CIPersistentObject(controller, id, tableName(), persistent),
      m_name("NAME", kArgString, tableName(), std::string(), this),
      m_argType("ARG_TYPE", kArgString, tableName(), std::string(), this) {}

CPrstSQLArg::~CPrstSQLArg() = default;

void CPrstSQLArg::setArgType(const std::string& type) {
    CPrstFormat(controller()->masterController()).validateType(type);
    m_argType = type;
}

// A missing key counts as empty text: without "name" the name is cleared, and without "type" an
// empty type goes through the same check as any other.
bool CPrstSQLArg::fromString(const std::string& text) {
    const hlx::CStringMap pairs(text, "\n", 0, false);
    setName(pairs.get("name", std::string()));
    setArgType(pairs.get("type", std::string()));
    return true;
}

std::string CPrstSQLArg::string() const {
    hlx::CStringMap pairs(false);
    pairs.set("name", name());
    pairs.set("type", argType());
    return pairs.string();
}

CPrstSQLArg::list_t* CPrstSQLArg::selectByName(CPrstSQLArg& object, const std::string& name, int32_t mode,
                                               int32_t count) {
    // The select receives the wanted name under the key "NAME", so this key and the statement's
    // parameter must stay the same. The object passed in serves to run the select; its own name
    // plays no part.
    hlx::CStringMap arguments;
    arguments.set("NAME", name);
    return object.fastSelect(QUERY_ARG_NAME(), arguments, 0, mode, count);
}

CPrstSQLArg* CPrstSQLArg::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstSQLArg(controller(), id, persistent);
    // Flags set on this object also hold for the instance made from it.
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstSQLArg* CPrstSQLArg::newInstance(bool persistent) {
    return new CPrstSQLArg(controller(), persistent);
}
