/*
 * Checks what a persistent class answers about security when it overrides nothing of it:
 * unsecured, all rights, and a single default membership. Changes made through the setters or
 * through a returned proxy must not reach that default. The last test asks for the default from
 * many threads at once, through both the const and the non-const call.
 */
#include "oodb/CIDBPersistentClass.h"
#include "security/CDomainMemberships.h"
#include "security/CUserAccessToken.h"

#include <gtest/gtest.h>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {
// A persistent class that carries no security data of its own.
class CPlainRecord : public CIDBPersistentClass {
public:
    bool fromString(const std::string&) override { return false; }
    std::string string() const override { return ""; }
    void commit(const std::string&) override {}
    void refresh(const std::string&) override {}
    void rollback(const std::string&) override {}
};
} // namespace

TEST(CIDBPersistentClass, DefaultsGrantAllAndIgnoreChanges) {
    CPlainRecord object;
    CISecuredObject& secured = object;
    EXPECT_FALSE(secured.isSecured());
    EXPECT_EQ(secured.accessRights().mask(), CAccessRights::all);
    for (const std::string table : {"", "t", "*"})
        EXPECT_EQ(secured.effectiveRights(table).mask(), CAccessRights::all) << table;

    CUserAccessToken token;
    token.grantAccess(CDomainID(5), "t", CAccessRights::read);
    CDomainMemberships memberships;
    memberships.add(5, CDomainID::user_role);
    secured.setAccessRights(CAccessRights());
    secured.clearAccessRights();
    secured.setAccessToken(token);
    secured.addTokenRoles(token);
    secured.setTableName("t");
    secured.setTableName("t", CISecuredObject::derivedRights);
    // The memberships passed in hold domain 5, yet the object must go on showing domain 0 alone.
    secured.domainMemberships(memberships);

    EXPECT_EQ(secured.accessRights().mask(), CAccessRights::all);
    EXPECT_EQ(secured.effectiveRights("t").mask(), CAccessRights::all);
    EXPECT_EQ(secured.domainMemberships()->string(), "0=user_role\n");
}

TEST(CIDBPersistentClass, ChangingAProxyLeavesTheDefault) {
    CPlainRecord object;
    CDomainMembershipsProxy changing = object.domainMemberships();
    EXPECT_FALSE(changing.writable());
    // The change shows in this proxy, which now lists 0 and 5, while a proxy taken afterwards
    // lists 0 only.
    changing->add(5, CDomainID::user_role);
    EXPECT_EQ(changing->string(), "0=user_role\n5=user_role\n");

    EXPECT_EQ(object.domainMemberships()->string(), "0=user_role\n");
    const CPlainRecord& reader = object;
    const CDomainMembershipsProxy reading = reader.domainMemberships();
    EXPECT_FALSE(reading.writable());
    EXPECT_EQ(reading->string(), "0=user_role\n");
}

TEST(CIDBPersistentClass, DefaultsAreMadeOnceWhenThreadsAskAtOnce) {
    constexpr int kThreads = 16;
    std::latch start(kThreads);
    // Two slots for each thread, so no lock is needed: thread 3 writes slots 6 and 7 and no other.
    std::vector<std::string> seen(kThreads * 2);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            CPlainRecord object;
            const CPlainRecord& reader = object;
            // Holds every thread until all 16 have arrived, so that their first requests come
            // close together.
            start.arrive_and_wait();
            // Even threads ask through the non-const call first, odd ones through the const call,
            // so either can be the one that comes first.
            CDomainMembershipsProxy changing = i % 2 == 0 ? object.domainMemberships() : reader.domainMemberships();
            CDomainMembershipsProxy reading = i % 2 == 0 ? reader.domainMemberships() : object.domainMemberships();
            changing->add(i + 10, CDomainID::device);
            seen[i * 2] = reading->string();
            seen[i * 2 + 1] = (changing.writable() || reading.writable()) ? "writable" : "";
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(seen[i * 2], "0=user_role\n") << i;
        EXPECT_EQ(seen[i * 2 + 1], "") << i;
    }
}
