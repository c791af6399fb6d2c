#pragma once

// A connection of a test's own to the database file, beside those of the plug-in: what was stored,
// as SQLite itself reads it.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace prst_test {

class RawDatabase {
public:
    explicit RawDatabase(const std::string& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
        sqlite3_busy_timeout(m_db, 30000);
    }
    ~RawDatabase() { sqlite3_close(m_db); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    void execute(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }
    // The first column of the first row, or "<none>".
    std::string value(const std::string& sql) {
        const std::vector<std::vector<std::string>> found = rows(sql);
        return found.empty() || found.front().empty() ? "<none>" : found.front().front();
    }
    // Every row, each column as text (NULL as "<null>").
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        std::vector<std::vector<std::string>> found;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
        if (statement == nullptr)
            return found;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                const unsigned char* text = sqlite3_column_text(statement, column);
                row.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "<null>");
            }
            found.push_back(row);
        }
        sqlite3_finalize(statement);
        return found;
    }

private:
    sqlite3* m_db = nullptr;
};

} // namespace prst_test
