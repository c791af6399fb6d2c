#pragma once

// A policy table and its membership rows in an in-memory SQLite database, laid out as the back end
// stores them, to run compiled conditions on: the selects join the membership rows as DI, as the
// back end does for a domain condition, and an authorizer lets them read these two tables only and
// call no function.

#include "rconsole_database/CConsoleCondition.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace condition_test {

class CPolicyTable {
public:
    CPolicyTable() {
        if (sqlite3_open(":memory:", &m_db) != SQLITE_OK)
            ADD_FAILURE() << "cannot open SQLite";
        _run("CREATE TABLE tftp_policy (PK INTEGER PRIMARY KEY, DATA TEXT, NAME TEXT, DESCRIPTION TEXT, "
             "ENABLED INTEGER, OID INTEGER, MOD_TIME TEXT)");
        _run("CREATE TABLE hlx_domain_id (DOMAIN_ID INTEGER, SRC_PK INTEGER, SRC_TABLE TEXT, DOMAIN_TYPE INTEGER)");
        sqlite3_set_authorizer(m_db, &CPolicyTable::_authorize, nullptr);
    }
    ~CPolicyTable() { sqlite3_close(m_db); }
    CPolicyTable(const CPolicyTable&) = delete;
    CPolicyTable& operator=(const CPolicyTable&) = delete;

    // A policy as one made from its name alone, in the domain (numbered in order of first use).
    void add(const std::string& name, const std::string& domain) {
        const int64_t pk = ++m_lastPK;
        auto inserted = m_domains.emplace(domain, int32_t(m_domains.size() + 1));
        sqlite3_set_authorizer(m_db, nullptr, nullptr);
        _run("INSERT INTO tftp_policy VALUES (" + std::to_string(pk) + ", '', '" + _quoted(name) + "', '', 1, " +
             std::to_string(pk + 1000) + ", '2026-01-01 00:00:00')");
        _run("INSERT INTO hlx_domain_id VALUES (" + std::to_string(inserted.first->second) + ", " + std::to_string(pk) +
             ", 'tftp_policy', 1)");
        sqlite3_set_authorizer(m_db, &CPolicyTable::_authorize, nullptr);
    }

    // The domain condition of a reader of those domains, as the select builds it.
    std::string domainCondition(const std::vector<std::string>& reads) const {
        std::string ids;
        for (const std::string& domain : reads) {
            const auto found = m_domains.find(domain);
            ids += (ids.empty() ? "" : ",") + std::to_string(found == m_domains.end() ? -1 : found->second);
        }
        return " DI.DOMAIN_ID IN  (" + ids + ")";
    }

    std::string select(const std::string& condition) const {
        std::string where = CConsoleCondition::andConditions(condition, m_domainCondition);
        return "SELECT DISTINCT T.NAME FROM tftp_policy T JOIN hlx_domain_id DI ON DI.SRC_PK = T.PK "
               "AND DI.SRC_TABLE = 'tftp_policy'" +
               (where.empty() ? std::string() : " WHERE " + where);
    }
    void setDomainCondition(const std::string& condition) { m_domainCondition = condition; }

    // SQLite's message when the select over the condition does not compile, else empty.
    std::string compileError(const std::string& condition) const {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = select(condition);
        const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &statement, nullptr);
        std::string error = rc == SQLITE_OK ? std::string() : sqlite3_errmsg(m_db);
        if (rc == SQLITE_OK && statement == nullptr)
            error = "no statement";
        sqlite3_finalize(statement);
        return error;
    }

    // The names that the select over the condition lists.
    std::set<std::string> names(const std::string& condition) const {
        std::set<std::string> found;
        sqlite3_stmt* statement = nullptr;
        const std::string sql = select(condition);
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &statement, &tail) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << sql;
            return found;
        }
        EXPECT_EQ(std::string(tail), "") << sql;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            found.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(m_db) << " in " << sql;
        sqlite3_finalize(statement);
        return found;
    }

private:
    // LIKE is SQLite's function like().
    static int _authorize(void*, int action, const char* first, const char* second, const char*, const char*) {
        if (action == SQLITE_SELECT)
            return SQLITE_OK;
        if (action == SQLITE_FUNCTION && second != nullptr && std::string(second) == "like")
            return SQLITE_OK;
        if (action == SQLITE_READ && first != nullptr &&
            (std::string(first) == "tftp_policy" || std::string(first) == "hlx_domain_id"))
            return SQLITE_OK;
        return SQLITE_DENY;
    }
    void _run(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            ADD_FAILURE() << (error != nullptr ? error : "?") << " in " << sql;
        sqlite3_free(error);
    }
    static std::string _quoted(const std::string& text) {
        std::string out;
        for (char c : text)
            out += c == '\'' ? std::string("''") : std::string(1, c);
        return out;
    }

    sqlite3* m_db = nullptr;
    int64_t m_lastPK = 0;
    std::map<std::string, int32_t> m_domains;
    std::string m_domainCondition;
};

} // namespace condition_test
