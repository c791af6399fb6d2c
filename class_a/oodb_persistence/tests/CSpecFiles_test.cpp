#include "oodb_persistence/CDBStatementFileReader.h"
#include "oodb_persistence/CDBTableGroupFileReader.h"
#include "test_support/CTestController.h"
#include "test_support/hlx_test.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using hlx::test::caught;
using hlx::test::CTempDir;
using hlx::test::CTestController;

namespace {

const char* const kStatement = "name=s\ngroup=all\narg_names=a\narg_types=long\nstatement=SELECT 1\n";

class SpecFiles : public ::testing::Test {
protected:
    // A main file of the header and the records, each record ended by an empty line.
    std::string write(const std::string& records) { return dir.write("main.spec", "spec_name=test\n\n" + records); }

    // The read's failure, checked to be the reader's report of a refused record at the line, and the
    // record's own failure stacked before it.
    hlx::CException refusal(CSpecFileReader& reader, unsigned line) {
        hlx::CException outer = caught([&] { reader.execute(dir.path(), "main.spec"); });
        EXPECT_EQ(outer.message().formatted(),
                  "Error processing spec file " + dir.file("main.spec") + " at line " + std::to_string(line) + ".");
        EXPECT_EQ(outer.reason().formatted(), "Invalid record format.");
        CExceptionFacade* facade = controller.exceptionFacade();
        EXPECT_EQ(facade->size(), 1u);
        if (facade->size() == 0)
            return hlx::CException();
        hlx::CException stacked = facade->outer();
        facade->clear();
        EXPECT_EQ(stacked.module(), "oodb_persistence");
        EXPECT_EQ(stacked.errorCode(), 0u);
        EXPECT_EQ(stacked.severity(), hlx::CException::error);
        return stacked;
    }

    CTempDir dir;
    CTestController controller;
};

} // namespace

TEST_F(SpecFiles, StatementRecordsThatAreRefused) {
    struct {
        const char* title;
        std::string records;
        unsigned line;
        std::string message;
        std::string reason;
    } const cases[] = {
        {"name and group missing", "arg_names=a\narg_types=long\nstatement=SELECT 1\n", 5,
         "Invalid record at line 5 in sql statement spec file.", "Missing key 'name'."},
        {"Name for name", "Name=s\ngroup=all\narg_names=a\narg_types=long\nstatement=SELECT 1\n", 7,
         "Invalid record at line 7 in sql statement spec file.", "Missing key 'name'."},
        {"group missing", "name=s\narg_names=a\narg_types=long\nstatement=SELECT 1\n", 6,
         "Invalid record at line 6 in sql statement spec file.", "Missing key 'group'."},
        {"arg_names missing", "name=s\ngroup=all\narg_types=long\nstatement=SELECT 1\n", 6,
         "Invalid record at line 6 in sql statement spec file.", "Missing key 'arg_names'."},
        {"arg_types missing", "name=s\ngroup=all\narg_names=a\nstatement=SELECT 1\n", 6,
         "Invalid record at line 6 in sql statement spec file.", "Missing key 'arg_types'."},
        {"statement missing", "name=s\ngroup=all\narg_names=a\narg_types=long\n", 6,
         "Invalid record at line 6 in sql statement spec file.", "Missing key 'statement'."},
        {"extra keys", std::string(kStatement) + "zeta=1\ncomment=old\n", 9,
         "Invalid record at line 9 in sql statement spec file.", "Unrecognized key 'comment'."},
        {"two without cursor_num", std::string(kStatement) + "\n" + kStatement + "name=t\n", 14,
         "Duplicate sql cursor number at line 14 in sql statement spec file.", "Cursor numbers overlap."},
        {"one cursor_num twice", std::string(kStatement) + "cursor_num=7\n\n" + kStatement + "name=t\ncursor_num=7\n",
         16, "Duplicate sql cursor number at line 16 in sql statement spec file.", "Cursor numbers overlap."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        write(c.records);
        CDBStatementFileReader reader(&controller);
        hlx::CException stacked = refusal(reader, c.line);
        EXPECT_EQ(stacked.message().formatted(), c.message);
        EXPECT_EQ(stacked.reason().formatted(), c.reason);
        EXPECT_EQ(stacked.where(), "CDBStatementFileReader::_processRecord");
    }
}

TEST_F(SpecFiles, StatementRecordsThatAreRead) {
    write("name=full\ngroup=hlx\narg_names=id, name\narg_types=long,string\nstatement=SELECT * FROM T WHERE PK = ?\n"
          "function_name=fetch\ncursor_num=42\ngeneric_args=generic.oid\ndescription=one row\nprecompile=True\n\n"
          "name=s\ngroup=all\narg_names=\narg_types=\nstatement=SELECT 1\ncursor_num=1\n\n"
          "name=s\ngroup=other\narg_names=\narg_types=\nstatement=SELECT 2\ncursor_num=2\n\n"
          "name=B\ngroup=all\narg_names=\narg_types=\nstatement=SELECT 3\n");
    CDBStatementFileReader reader(&controller);
    reader.execute(dir.path(), "main.spec");

    const CDBStatementSpec& full = reader.find("full");
    EXPECT_EQ(full.name(), "full");
    EXPECT_EQ(full.group(), "hlx");
    EXPECT_EQ(full.argNames(), "id, name");
    EXPECT_EQ(full.argTypes(), "long,string");
    EXPECT_EQ(full.statement(), "SELECT * FROM T WHERE PK = ?");
    EXPECT_EQ(full.functionName(), "fetch");
    EXPECT_EQ(full.cursorNum(), 42);
    EXPECT_EQ(full.genericArgs(), "generic.oid");
    EXPECT_EQ(full.description(), "one row");
    EXPECT_TRUE(full.precompile());

    // The later statement of a name wins.
    EXPECT_EQ(reader.find("s").statement(), "SELECT 2");
    EXPECT_EQ(reader.find("s").group(), "other");
    EXPECT_EQ(reader.find("s").cursorNum(), 2);

    const CDBStatementSpec& defaults = reader.find("B");
    EXPECT_EQ(defaults.cursorNum(), 0);
    EXPECT_EQ(defaults.functionName(), "");
    EXPECT_EQ(defaults.genericArgs(), "");
    EXPECT_FALSE(defaults.precompile());

    std::vector<std::string> names;
    for (const auto& [name, spec] : reader)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "full", "s"}));

    hlx::CException e = caught([&] { reader.find("nothing"); });
    EXPECT_EQ(e.message().formatted(), "Cannot locate sql spec file 'nothing'.");
    EXPECT_EQ(e.reason().formatted(), "No such file.");
    EXPECT_EQ(e.where(), "CDBStatementFileReader::find");
    EXPECT_EQ(e.module(), "oodb_persistence");
}

TEST_F(SpecFiles, PrecompileIsTrueForThreeSpellingsOnly) {
    const std::vector<std::pair<std::string, bool>> values{{"true", true}, {"TRUE", true}, {"True", true},
                                                           {"yes", false}, {"1", false},   {"", false}};
    std::string records;
    for (size_t i = 0; i < values.size(); ++i)
        records += "name=s" + std::to_string(i) +
                   "\ngroup=g\narg_names=\narg_types=\nstatement=x\ncursor_num=" + std::to_string(i + 1) +
                   "\nprecompile=" + values[i].first + "\n\n";
    write(records);
    CDBStatementFileReader reader(&controller);
    reader.execute(dir.path(), "main.spec");
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(reader.find("s" + std::to_string(i)).precompile(), values[i].second) << values[i].first;
}

TEST_F(SpecFiles, IncludedStatementsOfAFolderAreReadInNameOrder) {
    dir.write("main.spec", "spec_name=statements\ninclude=\"classes\"\n");
    dir.mkdir("classes");
    // Written in the other order, so that a listing in creation order would pick the wrong one.
    dir.write("classes/b_roles.inc", std::string("\n") + kStatement + "cursor_num=2\n");
    dir.write("classes/a_domains.inc", std::string("\n") + kStatement + "cursor_num=1\n");
    CDBStatementFileReader reader(&controller);
    reader.execute(dir.path(), "main.spec");
    EXPECT_EQ(reader.size(), 1u);
    EXPECT_EQ(reader.find("s").cursorNum(), 2);
    EXPECT_EQ(reader.header().get("spec_name"), "statements");
}

TEST_F(SpecFiles, TableGroupMembership) {
    write("group=roles\ntables=hlx_roles, hlx_role_links,hlx_roles\ndescription=the roles\n\n"
          "group=all\ntables=hlx_*\n\n"
          "group=patterns\ntables= t[a-c]x , [^a-c]y, z?, lit\\*\n\n"
          "group=again\ntables=first\n\n"
          "group=again\ntables=second\n");
    CDBTableGroupFileReader reader(&controller);
    reader.execute(dir.path(), "main.spec");

    EXPECT_EQ(reader.find("roles").tables(), (CDBTableGroupSpec::tables_t{"hlx_role_links", "hlx_roles"}));
    EXPECT_EQ(reader.find("roles").name(), "roles");
    EXPECT_EQ(reader.find("roles").description(), "the roles");
    EXPECT_EQ(reader.find("again").tables(), (CDBTableGroupSpec::tables_t{"second"}));

    struct {
        const char* group;
        const char* table;
        bool contained;
    } const cases[] = {
        {"roles", "hlx_roles", true},   {"roles", "hlx_role_links", true}, {"roles", "hlx_domains", false},
        {"roles", "hlx_role", false},   {"all", "hlx_domains", true},      {"all", "hlx_", true},
        {"all", "HLX_domains", false},  {"all", "xhlx_domains", false},    {"patterns", "tbx", true},
        {"patterns", "tdx", false},     {"patterns", "dy", true},          {"patterns", "ay", false},
        {"patterns", "z1", true},       {"patterns", "z12", false},        {"patterns", "lit*", true},
        {"patterns", "literal", false}, {"patterns", "t[a-c]x", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader.find(c.group).contains(c.table), c.contained) << c.group << " " << c.table;

    EXPECT_TRUE(reader.hasGroup("all"));
    EXPECT_FALSE(reader.hasGroup("none"));
    hlx::CException e = caught([&] { reader.find("none"); });
    EXPECT_EQ(e.message().formatted(), "Cannot locate table group 'none'.");
    EXPECT_EQ(e.reason().formatted(), "Spec group does not exist.");
    EXPECT_EQ(e.where(), "CDBTableGroupFileReader::find");
    EXPECT_EQ(e.module(), "oodb_persistence");
}

TEST_F(SpecFiles, TableGroupRecordsThatAreRefused) {
    struct {
        const char* records;
        unsigned line;
        std::string reason;
    } const cases[] = {
        {"name=roles\ntables=hlx_roles\n", 7, "Missing key 'group'."},
        {"group=roles\n", 6, "Missing key 'tables'."},
        {"group=roles\ntables=hlx_roles\nzone=1\nowner=me\n", 9, "Unrecognized key 'owner'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        write(std::string("group=ok\ntables=a\n\n") + c.records);
        CDBTableGroupFileReader reader(&controller);
        hlx::CException stacked = refusal(reader, c.line);
        EXPECT_EQ(stacked.message().formatted(),
                  "Invalid record at line " + std::to_string(c.line) + " in table group file.");
        EXPECT_EQ(stacked.reason().formatted(), c.reason);
        EXPECT_EQ(stacked.where(), "CDBTableGroupFileReader::_processRecord");
        EXPECT_TRUE(reader.hasGroup("ok"));
        EXPECT_FALSE(reader.hasGroup("roles"));
    }
}
