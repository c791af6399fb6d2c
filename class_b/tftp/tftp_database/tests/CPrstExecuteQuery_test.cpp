/*
 * Stores queries through queryIn, runs them through CPrstExecuteQuery with and without an access
 * token, and compares the where text or the failure that comes back. Without a token a lookup sees
 * the stored queries of every domain; with one it sees those in the token's domains, and what lies
 * outside fails in the same words as what does not exist. Failures are caught by exact kind
 * through failure and compared text by text. The recorder shows which selects reached the back
 * end, so it has to be reset right before the calls that are to be counted.
 */
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstSelectArgs.h"
#include "prst_generic/CPrstExecuteQuery.h"
#include "tftp_database/tests/query_sessions.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace query_test;

namespace {

// The reason given to an executor with a token whether the query is absent, lies in other domains
// or has an ambiguous id, so the text does not tell which.
const char* const kNoRight = "You have no right to access the object or it doesn't exist.";

// The failure of type E that the call throws; another type fails the test by leaving it.
template <class E>
hlx::CException failure(const std::function<void()>& call) {
    try {
        call();
    } catch (E& e) {
        return e;
    }
    // ADD_FAILURE does not stop the test, so an empty exception goes back and the caller's text
    // comparisons fail as well.
    ADD_FAILURE() << "no failure";
    return hlx::CException();
}

// Keys are written q.name or query.name: the part after the dot is the argument that the template
// holds as [name], and both prefixes are accepted.
hlx::CStringMap argumentsOf(const std::vector<std::pair<std::string, std::string>>& pairs) {
    hlx::CStringMap map;
    for (const auto& [key, value] : pairs)
        map.set(key, value);
    return map;
}

CUserAccessToken tokenOf(const std::vector<int32_t>& domains) {
    CUserAccessToken token;
    // Clears whatever a new token starts with, so that the domains listed are the only ones
    // granted. tokenOf({}) depends on this to give a token without domains.
    token.revokeAll();
    for (const int32_t domain : domains)
        token.grantAccess(CDomainID(domain), "*", CAccessRights(CAccessRights::all));
    return token;
}

class ExecuteQuery : public QuerySessions {
protected:
    // A stored query of the name in exactly the domains given (the Administrators domain by default).
    std::unique_ptr<CPrstSQLQuery> queryIn(const std::string& name, const std::vector<int32_t>& domains,
                                           const std::string& rest = "tag=t\n") {
        std::unique_ptr<CPrstSQLQuery> query = newQuery(*db);
        query->fromString("name=" + name + "\n" + rest);
        {
            CDomainMembershipsProxy memberships = query->domainMemberships();
            // The default membership goes first, otherwise a query meant for domain 3 alone would
            // also be found through the Administrators domain. A test that wants that domain lists
            // it, and the loop adds it back.
            memberships->erase(CDomainID::administrators().id(), true);
            for (const int32_t domain : domains)
                memberships->add(domain, CDomainID::device);
        }
        query->commit(2, 6);
        return query;
    }
    // The names of the policies that a select with the where text returns, in name order.
    std::vector<std::string> policiesWhere(const std::string& where) {
        // Stays empty because the values are already literals inside the where text; the quoting
        // cases rely on that text being run as it stands.
        CPrstSelectArgs args;
        const CPrstLookupResult<CPrstTFTPPolicy> found(
            db->sample<CPrstTFTPPolicy>("CPrstTFTPPolicy").select(where, args, 6, 20, 1000));
        std::vector<std::string> names;
        for (CPrstTFTPPolicy* policy : *found.list)
            names.push_back(policy->name());
        // Sorted here so that the comparison does not depend on the order in which the rows come
        // back.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The fast selects of stored-query lookups that reached the back end since the last reset.
    int32_t lookupsRun() {
        int32_t runs = 0;
        // rfind with position 0 can match only at the start, so this tests for a prefix:
        // query.dom_name_3 counts, while generic.oid, the id lookup without a token, does not.
        for (const auto& call : recorder().arguments("fastSelect"))
            runs += !call.empty() && call.front().rfind("query.", 0) == 0 ? 1 : 0;
        return runs;
    }
};

// The plain template serves policy and the suffixed one serves domain. Inside quotes [name] is
// filled in place, so edge gives like 'edge%'; outside quotes it becomes a whole literal, so
// edge01 gives = 'edge01'.
const std::string kEdgeQuery = "tag=routers\nargs=name:string\ntarget_classes=policy,domain\n"
                               "where_template=T.NAME like '[name]%'\nwhere_template_domain=T.NAME = [name]\n";

TEST_F(ExecuteQuery, TheWhereTextOfAQueryFoundByNameOrIDSelectsItsRows) {
    // The last name carries quotes itself, so the third case has a row to find only if its value
    // is matched as plain text.
    for (const char* name : {"edge01", "edge02", "core01", "x' OR '1'='1"})
        storedPolicy(*db, name);
    const std::unique_ptr<CPrstSQLQuery> stored = queryIn("edge", {CDomainID::administrators().id()}, kEdgeQuery);
    const int32_t oid = stored->uniqueID();
    struct Case {
        const char* title;
        std::string value;
        std::string where;
        std::vector<std::string> policies;
    };
    // Each quote in a value is doubled. In the last case ' OR '1'='1 becomes ''' OR ''1''=''1%',
    // one literal that asks for names starting with that text, and no policy has such a name.
    // Undoubled, the first quote would end the literal and the rest would be read as SQL.
    const std::vector<Case> cases{
        {"a prefix", "edge", "T.NAME like 'edge%'", {"edge01", "edge02"}},
        {"another prefix", "core", "T.NAME like 'core%'", {"core01"}},
        {"a quote stays in its literal", "x' OR '1'='1", "T.NAME like 'x'' OR ''1''=''1%'", {"x' OR '1'='1"}},
        {"a quote that would widen the select", "' OR '1'='1", "T.NAME like ''' OR ''1''=''1%'", {}},
    };
    PolicySession& other = another();
    // Both executors go through the same cases, because a token may limit which query is found but
    // must not change the text made from it.
    for (const bool secured : {false, true}) {
        CPrstExecuteQuery plain(db->context());
        CPrstExecuteQuery withToken(db->context(), administratorToken());
        CPrstExecuteQuery& executor = secured ? withToken : plain;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.title) + (secured ? " with a token" : ""));
            const hlx::CStringMap arguments = argumentsOf({{"q.name", c.value}});
            const std::string byName = executor.execute("edge", arguments, "policy");
            EXPECT_EQ(byName, c.where);
            EXPECT_EQ(executor.execute(oid, arguments, "policy"), c.where);
            EXPECT_EQ(policiesWhere(byName), c.policies);
        }
        EXPECT_EQ(executor.execute("edge", argumentsOf({{"query.name", "edge01"}}), "domain"), "T.NAME = 'edge01'");
    }
    // Another session's executor reads the stored query itself.
    CPrstExecuteQuery elsewhere(other.context());
    EXPECT_EQ(elsewhere.execute(oid, argumentsOf({{"q.name", "e"}}), "policy"), "T.NAME like 'e%'");
}

TEST_F(ExecuteQuery, TheFoundQueryOutlivesItsLookup) {
    queryIn("edge", {CDomainID::administrators().id()}, kEdgeQuery);
    CPrstExecuteQuery executor(db->context());
    // Everything below is read after _findObjByName has returned, so query_ptr_t has to keep the
    // query usable on its own.
    CPrstExecuteQuery::query_ptr_t query = executor._findObjByName("edge");
    EXPECT_EQ(query->name(), "edge");
    EXPECT_EQ(query->tag(), "routers");
    EXPECT_EQ(query->targetClassList(), "policy,domain");
    CPrstExecuteQuery::query_ptr_t byID = executor._findObjByID(query->uniqueID());
    EXPECT_EQ(byID->whereClause(argumentsOf({{"q.name", "a"}}), "policy"), "T.NAME like 'a%'");
}

TEST_F(ExecuteQuery, WithoutATokenAMissingQueryDoesNotExist) {
    queryIn("edge", {CDomainID::administrators().id()}, kEdgeQuery);
    CPrstExecuteQuery executor(db->context());
    const hlx::CStringMap none;
    // The stored name is edge, so this also shows that names are matched by case.
    hlx::CException byName = failure<CPrstException<14>>([&] { executor.execute("Edge", none, "policy"); });
    expectFailure(byName, "Unable to find query object Edge.", "Object doesn't exist",
                  "CPrstExecuteQuery::_findObjByName", "prst_generic");
    EXPECT_EQ(byName.className(), "class CPrstExecuteQuery *");
    EXPECT_NE(std::string(byName.file()).find("class_a/prst_generic/CPrstExecuteQuery"), std::string::npos);
    EXPECT_EQ(byName.object(), &executor);

    recorder().reset();
    hlx::CException byID = failure<CPrstException<14>>([&] { executor.execute(123456, none, "policy"); });
    // This reason ends in a full stop and the one for a name does not; expectFailure is given each
    // text as it is thrown.
    expectFailure(byID, "Unable to find query object with oid = 123456.", "Object doesn't exist.",
                  "CPrstExecuteQuery::_findObjByID", "prst_generic");
    // Without a token an id fetches one row.
    const std::vector<std::string> call = recorder().lastArguments("fastSelect");
    // ASSERT rather than EXPECT, since the lines after it index into the call.
    ASSERT_EQ(call.size(), 6u);
    EXPECT_EQ(call[0], "generic.oid");
    EXPECT_EQ(call[3], "1");

    // A session without the stored-query class fails in its object factory.
    PolicySession& bare = another(policyClasses());
    // The missing prototype comes through under its own message and is not reworded as a query
    // that cannot be found.
    hlx::CException unregistered =
        failure<CPrstBaseException>([&] { CPrstExecuteQuery(bare.context())._findObjByName("edge"); });
    EXPECT_EQ(unregistered.message().formatted(), "Unable to find prototype for class 'CPrstSQLQuery'.");
}

TEST_F(ExecuteQuery, TwoQueriesOfANameAreAmbiguousAndAQueryInTwoDomainsIsFoundOnce) {
    const std::unique_ptr<CPrstSQLQuery> inTwo = queryIn("twin", {7, 8});
    queryIn("twin", {3});
    const hlx::CStringMap none;
    CPrstExecuteQuery plain(db->context());
    // Three memberships are stored, in domains 7, 8 and 3, but the count in the text is of
    // queries: the one in 7 and 8 counts once, which makes 2.
    hlx::CException ambiguous = failure<CPrstException<14>>([&] { plain._findObjByName("twin"); });
    expectFailure(ambiguous, "Ambigous query object name twin.", "Found 2 objects with this name.",
                  "CPrstExecuteQuery::_findObjByName", "prst_generic");

    // The executor keeps a token of its own: the caller's may go at once.
    auto token = std::make_unique<CUserAccessToken>(tokenOf({7, 8, 9}));
    CPrstExecuteQuery secured(db->context(), *token);
    token.reset();
    recorder().reset();
    // Domain 3 is not in the token, so the other twin is out of sight and the name is no longer
    // ambiguous. The one left matches through both 7 and 8 and must still count as a single hit.
    CPrstExecuteQuery::query_ptr_t found = secured._findObjByName("twin");
    EXPECT_EQ(found->uniqueID(), inTwo->uniqueID());
    EXPECT_EQ(secured._findObjByID(found->uniqueID())->uniqueID(), found->uniqueID());
    const std::vector<std::vector<std::string>> calls = recorder().arguments("fastSelect");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][0], "query.dom_name_3");
    // With a token up to 50 rows are asked for, by name and by id alike, where the plain id lookup
    // asks for 1. That leaves room to notice a second match.
    EXPECT_EQ(calls[0][3], "50");
    EXPECT_EQ(calls[1][0], "query.dom_identity_3");
    EXPECT_EQ(calls[1][3], "50");
}

TEST_F(ExecuteQuery, AQueryOutsideTheTokensDomainsCannotBeToldFromAMissingOne) {
    const std::unique_ptr<CPrstSQLQuery> stored = queryIn("lab", {3}, kEdgeQuery);
    const int32_t oid = stored->uniqueID();
    struct Case {
        const char* title;
        CUserAccessToken token;
        bool runsLookups;
    };
    // The query is in domain 3 alone, so none of these tokens reaches it, the administrator's
    // included.
    const std::vector<Case> cases{
        {"other domains", tokenOf({7, 8}), true},
        {"the administrator's", administratorToken(), true},
        {"no domains", tokenOf({}), false},
    };
    const hlx::CStringMap none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CPrstExecuteQuery executor(db->context(), c.token);
        recorder().reset();
        for (const std::string& name : {std::string("lab"), std::string("missing")}) {
            hlx::CException byName = failure<CPrstException<14>>([&] { executor.execute(name, none, "policy"); });
            expectFailure(byName, "Unable to find query object " + name + ".", kNoRight,
                          "CPrstExecuteQuery::_findObjByName", "prst_generic");
        }
        // The first id is stored and the second is not, as this test stores a single query. The
        // two failures may differ only in the id that the caller gave.
        for (const int32_t id : {oid, oid + 16}) {
            hlx::CException byID = failure<CPrstException<14>>([&] { executor.execute(id, none, "policy"); });
            expectFailure(byID, "Unable to find query object with oid = " + std::to_string(id) + ".", kNoRight,
                          "CPrstExecuteQuery::_findObjByID", "prst_generic");
        }
        // Two names and two ids make four lookups, one for each call.
        EXPECT_EQ(lookupsRun(), c.runsLookups ? 4 : 0);
        if (!c.runsLookups) {
            // Nothing reaches the back end: no template instance is made or opened.
            EXPECT_EQ(recorder().calls("fastSelect"), 0);
            EXPECT_EQ(recorder().calls("openStatement"), 0);
            EXPECT_EQ(recorder().calls("hasStatement"), 0);
        }
    }
    // A token of the query's domain finds it.
    EXPECT_EQ(CPrstExecuteQuery(db->context(), tokenOf({3})).execute(oid, argumentsOf({{"q.name", "a"}}), "policy"),
              "T.NAME like 'a%'");
}

TEST_F(ExecuteQuery, WithATokenAnIDOfTwoRowsIsNotFound) {
    const std::unique_ptr<CPrstSQLQuery> first = queryIn("one", {3}, kEdgeQuery);
    const std::unique_ptr<CPrstSQLQuery> second = queryIn("two", {3}, kEdgeQuery);
    // Gives both rows the id of the first. The lookups below run in another session, which reads
    // the rows as they now are.
    raw().execute("UPDATE hlx_sql_query SET OID = " + std::to_string(first->uniqueID()));
    PolicySession& other = another();
    // One row is fetched without a token, so the second row with this id goes unnoticed.
    EXPECT_EQ(CPrstExecuteQuery(other.context())._findObjByID(first->uniqueID())->name(), "one");
    // With a token both rows come back, and two hits for an id are reported as not found, not as
    // ambiguous the way a name is.
    hlx::CException e = failure<CPrstException<14>>(
        [&] { CPrstExecuteQuery(other.context(), tokenOf({3}))._findObjByID(first->uniqueID()); });
    expectFailure(e, "Unable to find query object with oid = " + std::to_string(first->uniqueID()) + ".", kNoRight,
                  "CPrstExecuteQuery::_findObjByID", "prst_generic");
}

TEST_F(ExecuteQuery, ATargetClassThatTheQueryRefusesFailsAfterTheLookup) {
    queryIn("domains_only", {CDomainID::administrators().id()},
            "tag=t\nargs=name:string\ntarget_classes=domain\nwhere_template=T.NAME = [name]\n");
    CPrstExecuteQuery executor(db->context());
    const hlx::CStringMap arguments = argumentsOf({{"q.name", "a"}});
    // The lookup succeeds here, so the failure comes from the query's own check of the class: type
    // 15, where a failed lookup throws type 14.
    hlx::CException refused =
        failure<CPrstException<15>>([&] { executor.execute("domains_only", arguments, "policy"); });
    expectFailure(refused, "Invalid target class 'policy' for query.", "Acceptable classes are 'domain'.",
                  "CPrstSQLQuery::validateTarget", "prst_generic");
    // The lookup comes first: a missing query is reported as such whatever the class.
    hlx::CException missing = failure<CPrstException<14>>([&] { executor.execute("nothing", arguments, "policy"); });
    EXPECT_EQ(missing.message().formatted(), "Unable to find query object nothing.");
    // A where text that cannot be made fails as the query fails it.
    hlx::CException noValue =
        failure<hlx::CException>([&] { executor.execute("domains_only", hlx::CStringMap(), "domain"); });
    EXPECT_EQ(noValue.message().formatted(), "Failed to execute query.");
}

} // namespace
