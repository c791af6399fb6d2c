/*
 * Runs short rule texts through the evaluator against one prepared request and compares the
 * results as text. Names come from a resolver whose answers a test can hold back, so slow name
 * services are tried without a network. A success is read from the expression's result; a failure
 * is read from the controller's exception facade, where the exception of the rule function lies
 * beneath the one the expression throws. Request and evaluator last for a whole test, so a rule
 * that changes the request is seen by the rules after it.
 */
#include "GatedResolver.h"
#include "standard/CStringMap.h"
#include "test_support/hlx_test.h"
#include "tftp_base/CIKeyValueProvider.h"
#include "tftp_base/CTFTPEval.h"
#include "tftp_base/CTFTPExpression.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using hlx::CMultiVariant;
using hlx::CVariant;
using hlx::CVariantType;
using hlx::test::caught;

namespace {

// Puts the type before the value, so that an integer 1, a string "1" and a true boolean can't pass
// for one another. An unknown value has no type worth comparing and is just "unknown".
std::string describe(const CVariant& value) {
    if (!value.isKnown())
        return "unknown";
    return value.type().string() + ":" + value.string();
}

// Answers with its own three keys joined by "|", which shows that they arrive unmixed and in
// order: 'devices', 'pc7', 'boot' come back as "devices|pc7|boot".
class CRecordingProvider : public CIKeyValueProvider {
public:
    void keyValue(const std::string& first, const std::string& second, const std::string& third,
                  CMultiVariant& result) override {
        result.push_back(CVariant(CVariantType::kString, first + "|" + second + "|" + third));
    }
};

class CTFTPEvalTest : public ::testing::Test {
protected:
    CTFTPEvalTest() {
        resolver.add("192.0.2.7", "pc7.example.net");
        resolver.add("192.0.2.8", "printer");
        CState* request = state.get();
        request->setPeer(hlx::CEndpoint("192.0.2.7:4321"));
        request->setLocal(hlx::CEndpoint("10.1.1.1:69"));
        request->setReqFile("boot/pxe.img");
        request->setFile("/srv/tftp/boot/pxe.img");
        // Larger than 32 bits can hold: cut to 32 bits it would read 705032704.
        request->setTsize(5000000000ull);
        request->setBlksize(1428);
        // Has a fraction on purpose: $TIMEOUT() divides by a million and drops the rest, so the
        // rule sees 2.
        request->setTimeout(2500000);
        request->setBinary(true);
        request->setTransmit(true);
    }
    // No lookup may still wait at the gate when the evaluator joins its threads.
    ~CTFTPEvalTest() override { resolver.releaseAll(); }

    // The brackets make the text a rule to evaluate; without them it would be taken literally.
    // Each call compiles a new expression, but evaluator and request are the fixture's, so what a
    // rule changes stays for the next call.
    std::string valueOf(const std::string& rule) {
        CTFTPExpression expression(&evaluator, "[" + rule + "]");
        return describe(expression.execute(state).back());
    }

    // The exception of the rule function itself, which the expression wraps.
    hlx::CException failureOf(const std::string& rule) {
        CExceptionFacade* facade = controller.exceptionFacade();
        // Whatever an earlier rule left stacked must go first, or it could be taken for this
        // rule's failure.
        facade->clear();
        CTFTPExpression expression(&evaluator, "[" + rule + "]");
        caught([&] { expression.execute(state); });
        // ADD_FAILURE records the failure and lets the function go on, so an empty exception is
        // returned and the comparisons of the caller still run.
        if (facade->size() == 0) {
            ADD_FAILURE() << rule << ": nothing stacked";
            return hlx::CException();
        }
        // Copied out before the facade is cleared, since the caller looks at it afterwards.
        hlx::CException inner = facade->inner();
        facade->clear();
        return inner;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // evaluator goes before the controller it points to and before the resolver its lookups may
    // still be using.
    CGatedResolver resolver;
    hlx::test::CFakeTFTPController controller;
    CTFTPEval evaluator{&controller};
    CStatePtr state{new CState};
};

} // namespace

// Compares the order as well as the names, so a new function has to be entered here at the same
// place as in the table.
TEST_F(CTFTPEvalTest, RegistersTheRuleFunctionsBesideTheBuiltIns) {
    const std::vector<std::string> expected = {
        "SRC.HOSTNAME", "SRC.FQDN",  "SRC.IP",    "SRC.PORT",  "DST.IP",      "SERVER.IP",    "DST.PORT",
        "SERVER.PORT",  "FILE.NAME", "FILE.FQPN", "FILE.SIZE", "TSIZE",       "BLKSIZE",      "TIMEOUT",
        "BINARY",       "ASCII",     "UPLOAD",    "DOWNLOAD",  "PROV.POLICY", "PROV.ACCOUNT", "DB.KEYVALUE"};
    std::vector<std::string> names;
    for (const auto& function : CTFTPEval::ruleFunctions())
        names.push_back(function.name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(evaluator.functionNames().size(), hlx::CExpEval::builtins().size() + expected.size());
}

TEST_F(CTFTPEvalTest, EveryFunctionReadsTheRequest) {
    hlx::CStringMap policies;
    policies.set("tftp.policy", "strict");
    CRecordingProvider provider;
    // The evaluator keeps pointers to both locals and outlives them, since it belongs to the
    // fixture. Nothing may evaluate a policy or database rule after this test's body ends.
    evaluator.setPolicies(&policies);
    evaluator.setKeyValueProvider(&provider);
    evaluator.setAccount("device-7");

    // $SERVER.IP and $SERVER.PORT give the same as their $DST counterparts, and $TSIZE the same as
    // $FILE.SIZE. $SRC.PORT ignores extra arguments, unlike the functions that refuse them below.
    // A policy that isn't set is an unknown value, not a failure.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"$SRC.HOSTNAME()", "string:pc7"},
        {"$SRC.FQDN()", "string:pc7.example.net"},
        {"$SRC.IP()", "ip address:192.0.2.7"},
        {"$SRC.PORT()", "integer:4321"},
        {"$SRC.PORT(1, 2)", "integer:4321"},
        {"$DST.IP()", "ip address:10.1.1.1"},
        {"$SERVER.IP()", "ip address:10.1.1.1"},
        {"$DST.PORT()", "integer:69"},
        {"$SERVER.PORT()", "integer:69"},
        {"$FILE.NAME()", "string:boot/pxe.img"},
        {"$FILE.FQPN()", "string:/srv/tftp/boot/pxe.img"},
        {"$FILE.SIZE()", "integer:5000000000"},
        {"$TSIZE()", "integer:5000000000"},
        {"$BLKSIZE()", "integer:1428"},
        {"$TIMEOUT()", "integer:2"},
        {"$BINARY()", "boolean:true"},
        {"$ASCII()", "boolean:false"},
        {"$UPLOAD()", "boolean:false"},
        {"$DOWNLOAD()", "boolean:true"},
        {"$PROV.POLICY('tftp.policy')", "string:strict"},
        {"$PROV.POLICY('other')", "unknown"},
        {"$PROV.ACCOUNT()", "string:device-7"},
        {"$DB.KEYVALUE('devices', 'pc7', 'boot')", "string:devices|pc7|boot"},
        {"$SRC.IP() == 192.0.2.7", "boolean:true"},
    };
    for (const auto& [rule, expected] : cases)
        EXPECT_EQ(valueOf(rule), expected) << rule;
    // With this flag getnameinfo fails for an address without a name instead of giving back the
    // address as text, which a rule would mistake for a host name.
    EXPECT_EQ(resolver.lastFlags.load(), NI_NAMEREQD);
}

TEST_F(CTFTPEvalTest, TheRequestsFunctionsFollowItsFields) {
    state.get()->setTransmit(false);
    state.get()->setTimeout(0);
    state.get()->setPeer(hlx::CEndpoint("192.0.2.8:7"));
    EXPECT_EQ(valueOf("$UPLOAD()"), "boolean:true");
    EXPECT_EQ(valueOf("$DOWNLOAD()"), "boolean:false");
    EXPECT_EQ(valueOf("$TIMEOUT()"), "integer:0");
    // A name without a domain is host name and full name at once.
    EXPECT_EQ(valueOf("$SRC.HOSTNAME()"), "string:printer");
    EXPECT_EQ(valueOf("$SRC.FQDN()"), "string:printer");
    // No name: the empty text, never the address.
    state.get()->setPeer(hlx::CEndpoint("192.0.2.9:7"));
    // Just the type and no text: an empty string, which differs from "unknown".
    EXPECT_EQ(valueOf("$SRC.HOSTNAME()"), "string:");
    EXPECT_EQ(valueOf("$PROV.ACCOUNT()"), "string:");
}

TEST_F(CTFTPEvalTest, AMappedClientAddressIsSeenAsIPv4) {
    state.get()->setPeer(hlx::CEndpoint("[::ffff:10.0.0.1]:1000"));
    state.get()->setLocal(hlx::CEndpoint("[::ffff:10.1.1.1]:69"));
    // Registered under the plain IPv4 text, so the full name is found only if the lookup is made
    // with the unmapped address.
    resolver.add("10.0.0.1", "boot-client.lab");
    EXPECT_EQ(valueOf("$SRC.IP() == 10.0.0.1"), "boolean:true");
    EXPECT_EQ(valueOf("$SRC.IP()"), "ip address:10.0.0.1");
    EXPECT_EQ(valueOf("$DST.IP()"), "ip address:10.1.1.1");
    EXPECT_EQ(valueOf("$SRC.FQDN()"), "string:boot-client.lab");
    // A real IPv6 client stays IPv6.
    state.get()->setPeer(hlx::CEndpoint("[2001:db8::1]:1000"));
    EXPECT_EQ(valueOf("$SRC.IP()"), "ip address:2001:db8::1");
}

TEST_F(CTFTPEvalTest, TheFunctionsThatChangeTheRequest) {
    // With an argument the function sets the requested name and gives true, not the new name;
    // without one it gives the name.
    EXPECT_EQ(valueOf("$FILE.NAME('other.img')"), "boolean:true");
    EXPECT_EQ(state.get()->reqFile(), "other.img");
    // Later calls of the same evaluation see the change.
    EXPECT_EQ(valueOf("$FILE.NAME('x.img') && $FILE.NAME() == 'x.img'"), "boolean:true");

    // Both functions give back the value they were called with, but write the same field:
    // $ASCII(false) gives false and turns binary on.
    EXPECT_EQ(valueOf("$BINARY(false)"), "boolean:false");
    EXPECT_FALSE(state.get()->binary());
    EXPECT_EQ(valueOf("$ASCII(false)"), "boolean:false");
    EXPECT_TRUE(state.get()->binary());
    EXPECT_EQ(valueOf("$ASCII(true)"), "boolean:true");
    EXPECT_FALSE(state.get()->binary());
    // A number is taken as a truth value, so 1 means true.
    EXPECT_EQ(valueOf("$BINARY(1)"), "boolean:true");
    EXPECT_TRUE(state.get()->binary());
}

TEST_F(CTFTPEvalTest, FailuresNameTheFunction) {
    struct CCase {
        std::string rule;
        std::string message;
        std::string reason;
        std::string where;
    };
    // Run before any policies or provider are set. The order of the checks shows here:
    // $PROV.POLICY misses its table before it counts arguments, so two arguments still give "No
    // policies are available."; $DB.KEYVALUE counts first and misses the provider only with
    // exactly three.
    const std::vector<CCase> withoutSources = {
        {"$FILE.NAME('a', 'b')", "Cannot execute function $FILE.NAME().", "Too many arguments.",
         "CTFTPEval::_fileName"},
        {"$FILE.FQPN(1)", "Cannot execute function $FILE.FQPN().", "Too many arguments.", "CTFTPEval::_fileFQPN"},
        {"$FILE.SIZE(1)", "Cannot execute function $FILE.SIZE()($TSIZE().", "Too many arguments.",
         "CTFTPEval::_fileSize"},
        {"$TSIZE(1)", "Cannot execute function $FILE.SIZE()($TSIZE().", "Too many arguments.", "CTFTPEval::_fileSize"},
        {"$BLKSIZE(1)", "Cannot execute function $BLKSIZE().", "Too many arguments.", "CTFTPEval::_blkSize"},
        {"$TIMEOUT(1)", "Cannot execute function $TIMEOUT().", "Too many arguments.", "CTFTPEval::_timeout"},
        {"$BINARY(1, 2)", "Cannot execute function $BINARY().", "Too many arguments.", "CTFTPEval::_binary"},
        {"$ASCII(1, 2)", "Cannot execute function $ASCII().", "Too many arguments.", "CTFTPEval::_ascii"},
        {"$UPLOAD(1)", "Cannot execute function $UPLOAD().", "Too many arguments.", "CTFTPEval::_upload"},
        {"$DOWNLOAD(1)", "Cannot execute function $DOWNLOAD().", "Too many arguments.", "CTFTPEval::_download"},
        {"$PROV.ACCOUNT(1)", "Cannot execute function $PROV.ACCOUNT().", "Too many arguments.", "CTFTPEval::_account"},
        {"$PROV.POLICY('p')", "Cannot execute function $PROV.POLICY().", "No policies are available.",
         "CTFTPEval::_policies"},
        {"$PROV.POLICY('p', 'q')", "Cannot execute function $PROV.POLICY().", "No policies are available.",
         "CTFTPEval::_policies"},
        {"$DB.KEYVALUE('a', 'b')", "Cannot execute function $DB.VALUE().", "Not enough arguments.",
         "CTFTPEval::_dbvalue"},
        {"$DB.KEYVALUE('a', 'b', 'c')", "Cannot execute function $DB.VALUE().", "No database provider is loaded.",
         "CTFTPEval::_dbvalue"},
        {"$DB.KEYVALUE('a', 'b', 'c', 'd')", "Cannot execute function $DB.VALUE().", "Too many arguments.",
         "CTFTPEval::_dbvalue"},
    };
    const auto check = [&](const CCase& c) {
        hlx::CException e = failureOf(c.rule);
        EXPECT_EQ(e.message().formatted(), c.message) << c.rule;
        EXPECT_EQ(e.reason().formatted(), c.reason) << c.rule;
        EXPECT_EQ(e.where(), c.where) << c.rule;
        EXPECT_EQ(e.module(), "tftp_base") << c.rule;
        EXPECT_EQ(e.severity(), hlx::CException::error) << c.rule;
        // No system call is behind these failures, so the code stays 0.
        EXPECT_EQ(e.errorCode(), 0u) << c.rule;
    };
    for (const CCase& c : withoutSources)
        check(c);

    hlx::CStringMap policies;
    // An empty table is enough: with it in place the argument count is checked, and that fails
    // before any policy is looked up.
    evaluator.setPolicies(&policies);
    check({"$PROV.POLICY('p', 'q')", "Cannot execute function $PROV.POLICY().", "Too many arguments.",
           "CTFTPEval::_policies"});
    check(
        {"$PROV.POLICY()", "Cannot execute function $PROV.POLICY().", "Not enough arguments.", "CTFTPEval::_policies"});

    // A failing call leaves the request as it was.
    EXPECT_EQ(state.get()->reqFile(), "boot/pxe.img");
    // The rules above included $FILE.NAME and $BINARY with one argument too many; the count is
    // refused before the first argument is stored.
    EXPECT_TRUE(state.get()->binary());
}

TEST_F(CTFTPEvalTest, WithoutARequestTheFunctionsFail) {
    CMultiVariant result;
    CMultiVariant arguments;
    // Calls the function past CTFTPExpression, which is what lends the request to the evaluator
    // for the length of a run.
    const hlx::CException e = caught([&] { hlx::CExpEval::callback(&evaluator, result, "SRC.IP", arguments); });
    EXPECT_EQ(hlx::CException(e).reason().formatted(), "No transfer request is being decided.");
    EXPECT_TRUE(result.empty());
}

TEST_F(CTFTPEvalTest, ASlowNameServiceCostsAtMostTheLimit) {
    evaluator.reverseLookup().setLimit(std::chrono::milliseconds(100));
    resolver.hold("192.0.2.7");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(valueOf("$SRC.HOSTNAME()"), "string:");
    // The second function of the rule waits on the same lookup, not on a new one.
    EXPECT_EQ(valueOf("$SRC.FQDN()"), "string:");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    // Each of the two rules waits out its own 100 ms, which makes at least 200 ms; the upper bound
    // leaves room for a busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_EQ(resolver.lookups.load(), 1);

    // Once the name service answers, the late name serves the next request at once.
    resolver.releaseAll();
    // The released lookup may need a moment to finish, so the rule gets a long limit to wait for
    // it. The count of 1 further down shows that no second lookup was started.
    evaluator.reverseLookup().setLimit(std::chrono::milliseconds(5000));
    EXPECT_EQ(valueOf("$SRC.FQDN()"), "string:pc7.example.net");
    EXPECT_EQ(valueOf("$SRC.HOSTNAME()"), "string:pc7");
    EXPECT_EQ(resolver.lookups.load(), 1);
}

TEST_F(CTFTPEvalTest, OneStuckLookupDoesNotHoldUpOtherClients) {
    evaluator.reverseLookup().setLimit(std::chrono::milliseconds(50));
    resolver.hold("192.0.2.7");
    EXPECT_EQ(valueOf("$SRC.HOSTNAME()"), "string:");
    // The long limit makes the test strict: if the second client's lookup were queued behind the
    // held one, even 5 seconds would bring only an empty name.
    evaluator.reverseLookup().setLimit(std::chrono::milliseconds(5000));
    state.get()->setPeer(hlx::CEndpoint("192.0.2.8:7"));
    EXPECT_EQ(valueOf("$SRC.HOSTNAME()"), "string:printer");
    resolver.releaseAll();
}
