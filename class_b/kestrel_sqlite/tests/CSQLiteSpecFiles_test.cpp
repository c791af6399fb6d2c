#include "sqlite_statement_test.h"

#include "kestrel_sqlite/CSQLiteSchema.h"
#include "oodb_persistence/CDBStatementFileReader.h"
#include "oodb_persistence/CDBTableGroupFileReader.h"

#include <filesystem>
#include <set>
#include <string>

using sqlite_test::Statements;

namespace {
// The spec files as the build put them beside kestreld, its database folder by default.
std::string kestreldFolder() {
    return std::filesystem::path(HLX_KESTRELD_PLUGIN_DIR).parent_path().string();
}

std::set<std::string> schemaTables() {
    std::set<std::string> tables;
    for (const CSQLiteTable* table : CSQLiteSchema::instance().recordTables())
        tables.insert(table->name());
    return tables;
}
} // namespace

TEST_F(Statements, TheShippedTableGroupsCoverTheSchema) {
    CDBTableGroupFileReader groups(&host);
    ASSERT_NO_THROW(groups.execute(kestreldFolder(), "sql_table_groups.spec")) << host.takeFailure();
    const std::set<std::string> all = schemaTables();
    EXPECT_EQ(all.size(), 29u);
    std::set<std::string> firstClass;
    std::set<std::string> links;
    for (const std::string& table : all) {
        SCOPED_TRACE(table);
        ASSERT_TRUE(groups.hasGroup(table));
        EXPECT_EQ(groups.find(table).tables(), std::set<std::string>{table});
        const CSQLiteTable* known = CSQLiteSchema::instance().table(table);
        if (known->column("OID") != nullptr && known->column("MOD_TIME") != nullptr)
            firstClass.insert(table);
        if (table.size() > 6 && table.compare(table.size() - 6, 6, "_links") == 0)
            links.insert(table);
    }
    ASSERT_TRUE(groups.hasGroup("all_tables"));
    EXPECT_EQ(groups.find("all_tables").tables(), all);
    ASSERT_TRUE(groups.hasGroup("first_class_tables"));
    EXPECT_EQ(groups.find("first_class_tables").tables(), firstClass);
    EXPECT_EQ(firstClass.size(), 15u);
    ASSERT_TRUE(groups.hasGroup("link_tables"));
    EXPECT_EQ(groups.find("link_tables").tables(), links);
    EXPECT_EQ(links.size(), 7u);
}

// Every statement of the shipped file opens on every table of its group, as the generic proxy sets it
// up; templates are opened by the tests of the classes that instantiate them.
TEST_F(Statements, EveryShippedStatementOpensOnTheTablesOfItsGroup) {
    CDBStatementFileReader statements(&host);
    ASSERT_NO_THROW(statements.execute(kestreldFolder(), "sql_statements.spec")) << host.takeFailure();
    EXPECT_EQ(statements.header().get("spec_name"), "sql_statements");
    CDBTableGroupFileReader groups(&host);
    ASSERT_NO_THROW(groups.execute(kestreldFolder(), "sql_table_groups.spec")) << host.takeFailure();
    for (const auto& [name, spec] : statements) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(groups.hasGroup(spec.group())) << spec.group();
        if (!spec.genericArgs().empty())
            continue;
        for (const std::string& table : schemaTables()) {
            if (!groups.find(spec.group()).contains(table))
                continue;
            CDBTagSpecs specs =
                sqlite_test::tagSpecs(name, spec.statement(), spec.argNames(), spec.argTypes(), spec.cursorNum());
            EXPECT_TRUE(db->openStatement(table, specs)) << table << ": " << host.takeFailure();
        }
    }
}
