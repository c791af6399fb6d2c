/*
 * Checks how the domain restriction of a command is derived from the token's table rights, how it
 * is merged with the user's where text, and which tokens count as administrators. tokenOf() turns
 * a short list of grants into a token, and TestOperation opens the base's helpers to the tests.
 * Results are compared as exact text, blanks included, so a change in the printed form of a
 * condition fails here even when its meaning stays the same.
 */
#include "extended/CExtAsyncResult.h"
#include "extended/CTextCommand.h"
#include "rconsole_database/CCmdSQLOperation.h"
#include "security/CAccessRights.h"
#include "security/CDomainID.h"
#include "security/CTableRights.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "standard/CStringMap.h"
#include "test_support/hlx_test.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The base's services without a persistence stack: the domain condition and a where clause without
// a stored query touch neither the context nor the time-out.
class TestOperation : public CCmdSQLOperation {
public:
    explicit TestOperation(const CUserAccessToken& token)
        : CCmdSQLOperation("test-sql-operation", nullptr, token, "policy", nullptr, hlx::CStringMap(true),
                           result_t(new CTextCommand(CTextCommand::kNak), nullptr)) {}
    void execute(uint32_t) override {}

    using CCmdSQLOperation::_andConditions;
    using CCmdSQLOperation::_domainCondition;
    using CCmdSQLOperation::_whereClause;
};

// One line of table rights: a domain id, a table name or "*", and a mask of access bits. A mask of
// 0 still makes an entry, which the administrator cases rely on.
struct Grant {
    int32_t domain;
    std::string table;
    int32_t mask;
};

// Every token reads everything in Observers unless its Observers entry says otherwise: without
// keepObservers it reads only another table there.
CUserAccessToken tokenOf(const std::vector<Grant>& grants, bool keepObservers) {
    CTableRights rights;
    // Observers appears as id 1 in the expected lists. With "*" it is readable for the policy
    // table as well; with "sample" it stays out of a policy condition.
    rights.grant(CDomainID::observers(), keepObservers ? "*" : "sample", CAccessRights::read);
    for (const Grant& grant : grants)
        rights.grant(CDomainID(grant.domain), grant.table, grant.mask);
    CUserAccessToken token;
    token.setTableRights(rights);
    return token;
}

} // namespace

TEST(SQLOperationDomainCondition, OnlyAnAdministratorSessionGoesWithoutAndTheWhereTextNeverSwitchesItOff) {
    struct Case {
        const char* name;
        std::vector<Grant> grants;
        bool observers;
        const char* where;
        // The expected return value. It is false when no domain grants the right on the table; the
        // condition is then still written, as an IN list without ids, so it matches no row.
        bool qualified;
        const char* condition;
    };
    const int32_t read = CAccessRights::read;
    const int32_t write = CAccessRights::write;
    // In the third case 7 may read through "*", 3 through its policy line and 1 as Observers,
    // while 5 has a line for another table and 9 may just write. The result is 1,3,7 in ascending
    // order, although 7 was granted first.
    const Case cases[] = {
        {"administrator without rights", {{0, "domain", 0}}, false, "", true, ""},
        {"administrator among others", {{0, "policy", 0}, {3, "policy", read}}, true, "", true, ""},
        {"readable domains in order", {{7, "*", read}, {3, "policy", read}, {5, "domain", read}, {9, "policy", write}},
         true, "", true, " DI.DOMAIN_ID IN  (1,3,7)"},
        {"the column named in any case", {{3, "policy", read}}, true, "di.domain_id IN (0)", true,
         " DI.DOMAIN_ID IN  (1,3)"},
        {"the column named in upper case", {{3, "policy", read}}, false, "DI.DOMAIN_ID = 0 OR 1=1", true,
         " DI.DOMAIN_ID IN  (3)"},
        {"the table's own line narrows all tables", {{11, "*", read}, {11, "policy", write}, {3, "policy", read}},
         false, "", true, " DI.DOMAIN_ID IN  (3)"},
        {"rights on other tables only", {{3, "domain", read}, {4, "policy", write}}, false, "", false,
         " DI.DOMAIN_ID IN  ()"},
        {"Observers only", {}, true, "", true, " DI.DOMAIN_ID IN  (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestOperation operation(tokenOf(c.grants, c.observers));
        // The marker proves that the string is overwritten, also with the empty text for an
        // administrator. Had it started empty, a call that left it alone would pass those cases.
        std::string condition = "untouched";
        EXPECT_EQ(operation._domainCondition(CAccessRights::read, "policy", c.where, condition), c.qualified);
        EXPECT_EQ(condition, c.condition);
    }
}

TEST(SQLOperationWhereClause, TheUsersConditionComesFirstAndAQueryNeverJoinsAWhereText) {
    TestOperation operation(tokenOf({{3, "policy", CAccessRights::read}}, false));
    const std::string condition = " DI.DOMAIN_ID IN  (3)";
    hlx::CStringMap none(true);
    EXPECT_EQ(operation._whereClause(none, "T.NAME = 'a'", condition, "policy"),
              "(T.NAME = 'a') AND ( DI.DOMAIN_ID IN  (3))");
    // With one side empty the other comes back unchanged: no parentheses are added and the leading
    // blank stays.
    EXPECT_EQ(operation._whereClause(none, "", condition, "policy"), condition);
    EXPECT_EQ(operation._whereClause(none, "T.PK = 1", "", "policy"), "T.PK = 1");
    // A "query" argument that is present but empty counts as none, so the where text is still
    // accepted.
    hlx::CStringMap emptyQuery(true);
    emptyQuery.set("query", "");
    EXPECT_EQ(operation._whereClause(emptyQuery, "T.PK = 1", "", "policy"), "T.PK = 1");

    hlx::CStringMap query(true);
    query.set("query", "no-such-query");
    hlx::CException e = hlx::test::caught<hlx::CException>(
        [&] { operation._whereClause(query, "T.PK = 1", condition, "policy"); });
    EXPECT_EQ(e.message().formatted(), "Cannot process query.");
    EXPECT_EQ(e.reason().formatted(), "Cannot combine 'where' and 'query' arguments.");
    EXPECT_EQ(e.where(), "CCmdSelectPersistent::execute");
    EXPECT_EQ(e.module(), "rconsole_database");
    EXPECT_EQ(e.severity(), hlx::CException::error);
}

TEST(SQLOperationAdministrator, AnyEntryForTheAdministratorsDomainMakesAnAdministratorSession) {
    // The entry for domain 0 decides, not its mask: a mask of 0 on one table is enough, while mask
    // 15 on all tables of domain 2 is not.
    EXPECT_TRUE(CCmdSQLOperation::isAdministrator(tokenOf({{0, "policy", 0}}, false)));
    EXPECT_TRUE(CCmdSQLOperation::isAdministrator(CUserAccessToken(CDomainID::administrators(), "*",
                                                                   CAccessRights(CAccessRights::read))));
    EXPECT_FALSE(CCmdSQLOperation::isAdministrator(tokenOf({{2, "*", 15}}, true)));
    EXPECT_FALSE(CCmdSQLOperation::isAdministrator(CUserAccessToken()));
}
