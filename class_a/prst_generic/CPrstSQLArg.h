#pragma once

#include "oodb_persistence/CIPersistentObject.h"
#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstDefaultConstruction.h"

#include <cstdint>
#include <string>

class CPrstController;

// One typed argument of a stored SQL query (hlx_sql_arg): the name by which its where templates write
// the parameter ("[name]") and a type that the value formatter knows. Only its query makes, links and
// removes it. Text form: key=value lines name, type.
class CPrstSQLArg : public CIPersistentObject<CPrstSQLArg> {
public:
    static std::string classNameConstant();
    static const std::string& tableName();
    static const std::string& QUERY_ARG_NAME(); // "query.arg_name"

    // A new argument: empty name and type.
    CPrstSQLArg(CPrstController* controller, bool persistent);
    // The stored argument of an identity, read on demand.
    CPrstSQLArg(CPrstController* controller, const CPrstID& id, bool persistent);
    CPrstSQLArg(const CPrstSQLArg&) = delete;
    CPrstSQLArg& operator=(const CPrstSQLArg&) = delete;
    ~CPrstSQLArg() override;

    // "name" is set first, then "type" is checked and set: a type that fails leaves the new name.
    bool fromString(const std::string& text) override;
    std::string string() const override;

    const std::string& name() const { return m_name.value(); }
    void setName(const std::string& name) { m_name = name; }
    const std::string& argType() const { return m_argType.value(); }
    // Refuses a type that the value formatter does not know; the stored type stays then.
    void setArgType(const std::string& type);

    // The arguments of the name ("query.arg_name"), on the object's table; the caller owns the list.
    static list_t* selectByName(CPrstSQLArg& object, const std::string& name, int32_t mode, int32_t count);

    CPrstSQLArg* newInstance(const CPrstID& id, bool persistent) override;
    CPrstSQLArg* newInstance(bool persistent) override;
    std::string metaClassName() const override { return classNameConstant(); }

private:
    CPrstAttr<std::string> m_name;
    CPrstAttr<std::string> m_argType;
};

template <>
struct CPrstDefaultConstruction<CPrstSQLArg> {
    static constexpr bool exists = true;
    static CPrstSQLArg* create(CPrstController* controller, const CPrstID& id) {
        return new CPrstSQLArg(controller, id, false);
    }
};
