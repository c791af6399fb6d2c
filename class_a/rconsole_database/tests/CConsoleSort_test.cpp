#include "rconsole_database/CConsoleSort.h"
#include "rconsole_database/CQueryRefusal.h"
#include "rconsole_database/CRecordColumns.h"
#include "rconsole_database/tests/condition_tests.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace condition_test;

TEST(ConsoleSort, ASortColumnOfAUserIsColumnsOfTheTableWithTheirDirections) {
    struct Case {
        std::string given;
        std::string printed;
    };
    const Case cases[] = {
        {"", ""},
        {"  ", ""},
        {"name", "T.NAME"},
        {"T.name desc", "T.NAME DESC"},
        {" t.Mod_Time  Asc ,pk,\tenabled DESC ", "T.MOD_TIME ASC,T.PK,T.ENABLED DESC"},
        {"oid,oid", "T.OID,T.OID"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CConsoleSort::sortColumn(c.given, policyColumns(), kLocation), c.printed) << c.given;

    for (const std::string& given : std::initializer_list<std::string>{
             "(SELECT 1)", "name;x", "name,", ",name", "name,,pk", "name up", "name asc desc", "DI.DOMAIN_ID", "P.NAME",
             "pass", "T.", "lower(name)", "name -- x", "name COLLATE NOCASE", "1", "'name'", "\"NAME\"", "T.NAME.X",
             "name\x01"}) {
        SCOPED_TRACE(given);
        expectRefused([&] { CConsoleSort::sortColumn(given, policyColumns(), kLocation); },
                      "Unsupported 'sort_column' value '" + CQueryRefusal::shown(given) + "'.");
    }
    expectRefused([] { CConsoleSort::sortColumn("name;" + std::string(60, 'x'), policyColumns(), kLocation); },
                  "Unsupported 'sort_column' value 'name;" + std::string(35, 'x') + "'.");
}

TEST(ConsoleSort, ASortOrderIsEmptyAscOrDescInAnyLetterCase) {
    for (const auto& [given, kept] : {std::pair<std::string, std::string>{"", ""},
                                      {"asc", "asc"},
                                      {"ASC", "asc"},
                                      {"Desc", "desc"},
                                      {"desc", "desc"}})
        EXPECT_EQ(CConsoleSort::sortOrder(given, kLocation), kept) << given;
    for (const std::string& given :
         std::initializer_list<std::string>{"desc;x", " desc", "desc ", "up", "descending", "asc,desc", "1",
                                            std::string("asc\0x", 5), std::string("desc\n")}) {
        SCOPED_TRACE(given);
        expectRefused([&] { CConsoleSort::sortOrder(given, "CCmdSelectPersistent::execute"); },
                      "Unsupported 'sort_order' value '" + CQueryRefusal::shown(given) + "'.");
    }
}

// Random bytes and random lists of sort words: nothing crashes, and what is accepted is printed from
// the table's columns, directions and commas only.
TEST(ConsoleSort, RandomSortArgumentsAreRefusedOrPrintedFromTheColumns) {
    std::mt19937 random(53);
    const std::vector<std::string> words{
        "name",         "T.PK", "t.mod_time",         "asc",  "DESC", ",", " ", ";", "(", "x",
        "DI.DOMAIN_ID", "\t",   std::string(1, '\0'), "\xff", "--"};
    int accepted = 0;
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        const size_t length = random() % 12;
        for (size_t k = 0; k < length; ++k)
            text += i % 2 == 0 ? std::string(1, static_cast<char>(random() % 256)) : words[random() % words.size()];
        try {
            const std::string printed = CConsoleSort::sortColumn(text, policyColumns(), kLocation);
            ++accepted;
            EXPECT_EQ(printed.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_. ,"), std::string::npos) << printed;
        } catch (hlx::CException& e) {
            EXPECT_EQ(e.reason().formatted().find('\n'), std::string::npos);
        }
        try {
            const std::string order = CConsoleSort::sortOrder(text, kLocation);
            EXPECT_TRUE(order.empty() || order == "asc" || order == "desc") << order;
        } catch (hlx::CException& e) {
            EXPECT_EQ(e.reason().formatted().find('\n'), std::string::npos);
        }
    }
    EXPECT_GT(accepted, 100);
}
