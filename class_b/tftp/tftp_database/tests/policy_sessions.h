#pragma once

// Console sessions of the policy tests: each opened by the TFTP initializer in mode 2 with the secured
// records, the domains (with their name rows) and the policies, or the classes given, on one database
// file of the harness.

#include "oodb_persistence/CIPrstObjectAbstractFactory.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/testing/CPrstTestHost.h"
#include "oodb_persistence/testing/prst_raw_database.h"
#include "prst_generic/CPrstDomainMemberships.h"
#include "prst_generic/CPrstDomainNameID.h"
#include "prst_generic/CPrstSecuredObjectImpl.h"
#include "security/CAccessRights.h"
#include "security/CDomainID.h"
#include "security/CUserAccessToken.h"
#include "standard/CException.h"
#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_database/CPrstTFTPInitializer.h"
#include "tftp_database/CPrstTFTPObjectAbstractFactory.h"
#include "tftp_database/CPrstTFTPPolicy.h"
#include "tftp_server/CTFTPConfigNames.h"

#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace policy_test {

// kestreld's configuration names on the harness.
class PolicyHost : public prst_test::CPrstTestHost {
public:
    hlx::CConfigNames* configNames() override { return &names; }

    CTFTPConfigNames names;
};

inline const std::deque<std::string>& policyClasses() {
    static const std::deque<std::string> names{"CPrstSecuredObjectImpl", "CPrstDomain", "CPrstTFTPPolicy"};
    return names;
}

// One console session's persistence. Objects it makes belong to the caller and go before it.
struct PolicySession {
    explicit PolicySession(prst_test::CPrstTestHost& host,
                           const std::deque<std::string>& classes = policyClasses()) {
        session = initializer.init(&host, 2, 1, classes);
    }

    CPrstContext* context() { return initializer.tftpContext(); }
    CPrstController* controller() { return context()->controller(); }
    CPrstAbstractFactory* factory() { return session->abstractFactory(); }

    // A new object of the class from its registered prototype.
    template <class X>
    std::unique_ptr<X> make(const std::string& className) {
        std::unique_ptr<CPrstUserBase> made(factory()->create(className, context()));
        auto* object = dynamic_cast<X*>(made.get());
        EXPECT_NE(object, nullptr) << className;
        if (object != nullptr)
            made.release();
        return std::unique_ptr<X>(object);
    }
    // The stored object of the class on the table with the key.
    template <class X>
    std::unique_ptr<X> read(const std::string& className, const std::string& table, int32_t pk) {
        std::unique_ptr<CPrstUserBase> made(
            factory()->create(className, CPrstID(className, false, CPrstSimpleID(table, pk)), context()));
        auto* object = dynamic_cast<X*>(made.get());
        EXPECT_NE(object, nullptr) << className;
        if (object != nullptr)
            made.release();
        return std::unique_ptr<X>(object);
    }
    std::unique_ptr<CPrstTFTPPolicy> newPolicy() { return make<CPrstTFTPPolicy>("CPrstTFTPPolicy"); }
    std::unique_ptr<CPrstTFTPPolicy> readPolicy(int32_t pk) {
        return read<CPrstTFTPPolicy>("CPrstTFTPPolicy", "tftp_policy", pk);
    }
    std::unique_ptr<CPrstDomainMemberships> newMemberships() {
        return make<CPrstDomainMemberships>("CPrstDomainMemberships");
    }
    // The samples that the registrations keep.
    template <class X>
    X& sample(const std::string& className) {
        return dynamic_cast<X&>(*factory()->sample(className));
    }

    CPrstTFTPInitializer initializer;
    CPrstDBSession* session = nullptr;
};

// A policy, a secured record or a memberships set as the persistence framework sees it.
inline int32_t keyOf(const CPrstUserBase& object) {
    return object.id().topLevel().pk();
}

// The token of an administrator: the Administrators domain and the Observers domain every token has.
inline CUserAccessToken administratorToken() {
    return CUserAccessToken(CDomainID::administrators(), "*", CAccessRights(CAccessRights::all));
}

// A new policy in the domains, committed: the Administrators domain unless dropped, then the others
// as device domains. Its key.
inline int32_t policyInDomains(PolicySession& session, const std::string& name, const std::vector<int32_t>& domains,
                               bool administrators = true) {
    std::unique_ptr<CPrstTFTPPolicy> policy = session.newPolicy();
    policy->fromString("name=" + name);
    {
        CDomainMembershipsProxy memberships = policy->domainMemberships();
        if (!administrators)
            memberships->erase(CDomainID::administrators().id(), true);
        for (const int32_t domain : domains)
            memberships->add(domain, CDomainID::device);
    }
    policy->commit(2, 6);
    return keyOf(*policy);
}

// The sessions of one database file.
class PolicySessions : public ::testing::Test {
protected:
    void SetUp() override {
        host.load();
        db = std::make_unique<PolicySession>(host);
    }
    void TearDown() override {
        others.clear();
        db.reset();
    }
    // Another session on the same file, kept until the test ends.
    PolicySession& another() {
        others.push_back(std::make_unique<PolicySession>(host));
        return *others.back();
    }
    CIFacadeRecorder& recorder() { return *host.recorder(); }
    prst_test::RawDatabase raw() { return prst_test::RawDatabase(host.folder.file("kestrel.db")); }
    std::vector<std::vector<std::string>> rows(const std::string& sql) { return raw().rows(sql); }
    std::string value(const std::string& sql) { return raw().value(sql); }
    void execute(const std::string& sql) { raw().execute(sql); }

    // A new policy of the name, in the domains of the administrator's token, committed.
    std::unique_ptr<CPrstTFTPPolicy> storedPolicy(PolicySession& session, const std::string& name) {
        std::unique_ptr<CPrstTFTPPolicy> policy = session.newPolicy();
        policy->fromString("name=" + name);
        policy->addTokenRoles(administratorToken());
        policy->commit(2, 6);
        return policy;
    }

    // A new policy in the domains, committed: the Administrators domain unless dropped, then the
    // others as device domains. Its key.
    int32_t policyIn(PolicySession& session, const std::string& name, const std::vector<int32_t>& domains,
                     bool administrators = true) {
        return policyInDomains(session, name, domains, administrators);
    }

    PolicyHost host;
    std::unique_ptr<PolicySession> db;
    std::vector<std::unique_ptr<PolicySession>> others;
};

// The texts, place and module of a failure of this subsystem or the generic classes.
inline void expectFailure(hlx::CException e, const std::string& message, const std::string& reason,
                          const std::string& where, const std::string& module) {
    EXPECT_EQ(e.message().formatted(), message);
    EXPECT_EQ(e.reason().formatted(), reason);
    EXPECT_EQ(e.where(), where);
    EXPECT_EQ(e.module(), module);
    EXPECT_EQ(e.message().module(), module);
    EXPECT_EQ(e.severity(), hlx::CException::error);
    EXPECT_EQ(e.errorCode(), 0u);
}

} // namespace policy_test
