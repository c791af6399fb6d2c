#pragma once

// Selects, counts and next pages over conditions on a facade of the loaded plug-in, with the table
// aliases that the generic schema gives, over rows that the test writes past the plug-in.

#include "sqlite_statement_test.h"

#include "oodb/CDBRowRange.h"

#include <string>
#include <vector>

namespace sqlite_test {

using keys_t = std::vector<int64_t>;

// The aliases of the generic schema, and "P" for the policies.
inline hlx::CStringMap tableAliases() {
    hlx::CStringMap aliases;
    for (const auto& [table, alias] : std::vector<std::pair<const char*, const char*>>{
             {"hlx_domains", "D"},        {"hlx_domain_groups", "DG"}, {"hlx_domain_name_id", "DN"},
             {"hlx_domain_id", "DI"},     {"hlx_domain_mships", "DM"}, {"hlx_address", "I"},
             {"hlx_secured_object", "SC"}, {"hlx_accounts", "A"},      {"hlx_access_control", "AC"},
             {"hlx_user_accounts", "UA"}, {"hlx_user_access_control", "UAC"}, {"hlx_keyvalues", "KV"},
             {"hlx_sample", "S"},         {"hlx_sql_query", "SQ"},     {"hlx_sql_arg", "SQA"},
             {"hlx_sql_target", "SQT"},   {"hlx_query_groups", "SQG"}, {"hlx_snmp_query", "NQ"},
             {"hlx_snmp_groups", "NQG"},  {"hlx_capability", "CP"},    {"hlx_roles", "UR"},
             {"tftp_policy", "P"}})
        aliases.set(table, alias);
    return aliases;
}

// A query as the persistence proxy fills it.
inline CDBQuerySpec conditionQuery(const std::string& table, const std::string& condition,
                                   const std::string& joinText = "", int32_t kind = CDBQuerySpec::RESULT_ROWS) {
    CDBQuerySpec query;
    query.setTarget(table);
    query.setCondition(condition);
    query.setColumns("*");
    query.setResultKind(kind);
    query.setTraverseArgument(joinText);
    query.setTraverseSource("FAST_SELECT_PK");
    return query;
}

class ConditionSelects : public Statements {
protected:
    ConditionSelects() {
        const hlx::CStringMap aliases = tableAliases();
        db->setTableAliases(&aliases);
    }

    bool plain(const std::string& table, const std::string& condition, const std::string& order,
               const std::string& column, int32_t count, CDBResultList& records) {
        CDBQuerySpec query = conditionQuery(table, condition);
        records.clear();
        return db->select(query, records, 2, 0, order, column, count, table);
    }
    bool traverse(const std::string& table, const std::string& condition, const std::string& joinText,
                  const std::string& order, const std::string& column, CDBRowRange range, int32_t count,
                  CDBResultList& records) {
        CDBQuerySpec query = conditionQuery(table, condition, joinText);
        records.clear();
        return db->selectTraverse(query, records, table, 2, 20, order, column, &range, count, 0);
    }
    bool nextPage(const std::string& table, int32_t count, CDBResultList& records) {
        // What the framework passes is not what continues.
        CDBQuerySpec query = conditionQuery(table, "T.PK < 0");
        records.clear();
        return db->selectNext(query, records, 3, 0, "asc", "selected_tag_sort", count, table);
    }

    keys_t selectKeys(const std::string& table, const std::string& condition, const std::string& order = "asc",
                      const std::string& column = "PK", int32_t count = 50) {
        CDBResultList records;
        EXPECT_TRUE(plain(table, condition, order, column, count, records)) << host.takeFailure();
        return keysOf(records);
    }
    keys_t traverseKeys(const std::string& table, const std::string& condition, const std::string& joinText = "",
                        const std::string& order = "asc", const std::string& column = "PK",
                        CDBRowRange range = CDBRowRange(), int32_t count = 50) {
        CDBResultList records;
        EXPECT_TRUE(traverse(table, condition, joinText, order, column, range, count, records)) << host.takeFailure();
        return keysOf(records);
    }
    keys_t nextKeys(const std::string& table, int32_t count) {
        CDBResultList records;
        EXPECT_TRUE(nextPage(table, count, records)) << host.takeFailure();
        return keysOf(records);
    }
    // The count of a plain and of a traversing count, which must agree; -1 when either fails.
    int64_t counted(const std::string& table, const std::string& condition, const std::string& joinText = "") {
        int64_t result = -1;
        for (const bool traversing : {false, true}) {
            CDBQuerySpec query = conditionQuery(table, condition, joinText, CDBQuerySpec::RESULT_VALUE);
            CDBResultList records;
            const bool done = traversing ? db->selectCountTraverse(query, records, table, 2, 20)
                                         : db->selectCount(query, records, 2, table);
            EXPECT_TRUE(done) << host.takeFailure();
            if (!done || records.size() != 1)
                return -1;
            const int64_t rows = std::stoll(records.at(0)->get("COUNT"));
            if (traversing && rows != result)
                return -1;
            result = rows;
        }
        return result;
    }
    // The failure of a traversing select that must fail.
    std::string refused(const std::string& table, const std::string& condition, const std::string& joinText = "",
                        const std::string& column = "PK") {
        CDBResultList records;
        if (traverse(table, condition, joinText, "asc", column, CDBRowRange(), 50, records))
            return "<selected>";
        EXPECT_TRUE(records.empty());
        return host.takeFailure();
    }
};

} // namespace sqlite_test
