#pragma once

#include "oodb_persistence/CIPersistentObject.h"
#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstDefaultConstruction.h"

#include <cstdint>
#include <string>

class CPrstController;

// One target class of a stored SQL query (hlx_sql_target): a console class name that the query may be
// run for, or "*" for every class. Only its query makes, links and removes it. Text form: name.
class CPrstSQLTarget : public CIPersistentObject<CPrstSQLTarget> {
public:
    static std::string classNameConstant();
    static const std::string& tableName();
    static const std::string& QUERY_TARGET_NAME(); // "query.target_name"

    CPrstSQLTarget(CPrstController* controller, bool persistent);
    CPrstSQLTarget(CPrstController* controller, const std::string& name, bool persistent);
    CPrstSQLTarget(CPrstController* controller, const CPrstID& id, bool persistent);
    CPrstSQLTarget(const CPrstSQLTarget&) = delete;
    CPrstSQLTarget& operator=(const CPrstSQLTarget&) = delete;
    ~CPrstSQLTarget() override;

    // A text without "name" gives the empty name.
    bool fromString(const std::string& text) override;
    std::string string() const override;

    const std::string& name() const { return m_name.value(); }
    void setName(const std::string& name) { m_name = name; }

    // The targets of the name ("query.target_name"), on the object's table; the caller owns the list.
    static list_t* selectByName(CPrstSQLTarget& object, const std::string& name, int32_t mode, int32_t count);

    CPrstSQLTarget* newInstance(const CPrstID& id, bool persistent) override;
    CPrstSQLTarget* newInstance(bool persistent) override;
    std::string metaClassName() const override { return classNameConstant(); }

private:
    CPrstAttr<std::string> m_name;
};

template <>
struct CPrstDefaultConstruction<CPrstSQLTarget> {
    static constexpr bool exists = true;
    static CPrstSQLTarget* create(CPrstController* controller, const CPrstID& id) {
        return new CPrstSQLTarget(controller, id, false);
    }
};
