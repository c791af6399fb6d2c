#include "extended/CAppEvent.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstObjectEvent.h"
#include "standard/CStringMap.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using accessor_t = const std::string& (*)();

// Every constant accessor with its text.
const std::vector<std::pair<accessor_t, const char*>>& constants() {
    static const std::vector<std::pair<accessor_t, const char*>> all{
        {SECURED_OBJECT_IMPL_CLASS_NAME, "CPrstSecuredObjectImpl"},
        {DEVICE_ACCOUNT_CLASS_NAME, "CPrstDeviceAccount"},
        {USER_ACCOUNT_CLASS_NAME, "CPrstUserAccount"},
        {DOMAIN_CLASS_NAME, "CPrstDomain"},
        {DOMAIN_GROUP_CLASS_NAME, "CPrstDomainGroup"},
        {USER_ACCESS_CONTROL_CLASS_NAME, "CPrstUserAccessControl"},
        {KEY_VALUE_CLASS_NAME, "CPrstKeyValue"},
        {SAMPLE_CLASS_NAME, "CPrstSample"},
        {SQL_QUERY_CLASS_NAME, "CPrstSQLQuery"},
        {SQL_QUERY_GROUP_CLASS_NAME, "CPrstSQLQueryGroup"},
        {SNMP_QUERY_CLASS_NAME, "CPrstSNMPQuery"},
        {SNMP_QUERY_GROUP_CLASS_NAME, "CPrstSNMPQueryGroup"},
        {CAPABILITY_CLASS_NAME, "CPrstCapability"},
        {ROLE_CLASS_NAME, "CPrstRole"},
        {IP_ADDRESS_CLASS_NAME, "CPrstIPAddress"},
        {ROLE_OBJECT_NAME, "user_role"},
        {USER_ACCOUNT_OBJECT_NAME, "user_account"},
        {USER_ACCESS_CONTROL_OBJECT_NAME, "user_access_control"},
        {KEY_VALUE_OBJECT_NAME, "keyvalue"},
        {SAMPLE_OBJECT_NAME, "sample"},
        {SQL_QUERY_OBJECT_NAME, "sql_query"},
        {SQL_QUERY_GROUP_OBJECT_NAME, "sql_query_group"},
        {SNMP_QUERY_OBJECT_NAME, "snmp_query"},
        {SNMP_QUERY_GROUP_OBJECT_NAME, "snmp_query_group"},
        {DOMAIN_OBJECT_NAME, "domain"},
        {DOMAIN_GROUP_OBJECT_NAME, "domain_group"},
        {DEVICE_ACCOUNT_OBJECT_NAME, "account"},
        {CAPABILITY_OBJECT_NAME, "capability"},
        {DOMAIN_ID_TABLE_NAME, "hlx_domain_id"},
        {DOMAINS_TABLE_NAME, "hlx_domains"},
        {SQL_TARGET_LINKS_TABLE_NAME, "hlx_sql_target_links"},
        {ADDRESS_TABLE_NAME, "hlx_address"},
    };
    return all;
}

} // namespace

TEST(PrstObjectEvent, KeepsTheInstanceNumberBesideTheTextFormOfAnApplicationEvent) {
    const CPrstObjectEvent event("add", "policy", -7);
    EXPECT_EQ(event.instanceNumber(), -7);
    EXPECT_EQ(event.instance(), "-7");
    EXPECT_EQ(event.type(), "add");
    EXPECT_EQ(event.eventClass(), "policy");
    const CPrstObjectEvent copy(event);
    EXPECT_EQ(copy.instanceNumber(), -7);

    const CAppEvent plain("add", "policy", -7);
    hlx::CStringMap ours;
    event.toStringMap(ours);
    hlx::CStringMap theirs;
    plain.toStringMap(theirs);
    ours.erase("event_time");
    theirs.erase("event_time");
    EXPECT_EQ(ours.string(), theirs.string());
    EXPECT_TRUE(ours.exists("event_instance"));
}

TEST(GenericNames, EachConstantIsOneStringObjectWithItsText) {
    for (const auto& [accessor, text] : constants()) {
        EXPECT_EQ(accessor(), text);
        EXPECT_EQ(&accessor(), &accessor()) << text;
    }
    EXPECT_EQ(&ROLE_OBJECT_NAME(), &ROLE_OBJECT_NAME());
    EXPECT_EQ(DEVICE_ACCESS_CONTROL_CLASS_NAME(), "CPrstDeviceAccessControl");
    EXPECT_EQ(DEVICE_ACCESS_CONTROL_OBJECT_NAME(), "access_control");
}

// Each test runs in a process of its own, so the threads here are the first readers.
TEST(GenericNames, SixteenThreadsReadingTheConstantsFirstTogetherGetTheSameObjects) {
    constexpr int kThreads = 16;
    const size_t count = constants().size();
    std::vector<std::vector<const std::string*>> seen(kThreads, std::vector<const std::string*>(count));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (size_t i = 0; i < count; ++i)
                seen[t][i] = &constants()[(i + t) % count].first();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < count; ++i) {
        const std::string* first = seen[0][i];
        EXPECT_EQ(*first, constants()[i].second);
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[t][(i + count - t) % count], first) << constants()[i].second;
    }
}
