#include "prst_generic/CPrstGenericNames.h"

// An accessor for a constant text, built on its first call (thread-safe since C++11).
#define PRST_GENERIC_TEXT(accessor, value)                                                                             \
    const std::string& accessor() {                                                                                    \
        static const std::string text(value);                                                                          \
        return text;                                                                                                   \
    }

PRST_GENERIC_TEXT(SECURED_OBJECT_IMPL_CLASS_NAME, "CPrstSecuredObjectImpl")
PRST_GENERIC_TEXT(DEVICE_ACCOUNT_CLASS_NAME, "CPrstDeviceAccount")
PRST_GENERIC_TEXT(USER_ACCOUNT_CLASS_NAME, "CPrstUserAccount")
PRST_GENERIC_TEXT(DOMAIN_CLASS_NAME, "CPrstDomain")
PRST_GENERIC_TEXT(DOMAIN_GROUP_CLASS_NAME, "CPrstDomainGroup")
std::string DEVICE_ACCESS_CONTROL_CLASS_NAME() {
    return "CPrstDeviceAccessControl";
}
PRST_GENERIC_TEXT(USER_ACCESS_CONTROL_CLASS_NAME, "CPrstUserAccessControl")
PRST_GENERIC_TEXT(KEY_VALUE_CLASS_NAME, "CPrstKeyValue")
PRST_GENERIC_TEXT(SAMPLE_CLASS_NAME, "CPrstSample")
PRST_GENERIC_TEXT(SQL_QUERY_CLASS_NAME, "CPrstSQLQuery")
PRST_GENERIC_TEXT(SQL_QUERY_GROUP_CLASS_NAME, "CPrstSQLQueryGroup")
PRST_GENERIC_TEXT(SNMP_QUERY_CLASS_NAME, "CPrstSNMPQuery")
PRST_GENERIC_TEXT(SNMP_QUERY_GROUP_CLASS_NAME, "CPrstSNMPQueryGroup")
PRST_GENERIC_TEXT(CAPABILITY_CLASS_NAME, "CPrstCapability")
PRST_GENERIC_TEXT(ROLE_CLASS_NAME, "CPrstRole")
PRST_GENERIC_TEXT(IP_ADDRESS_CLASS_NAME, "CPrstIPAddress")
PRST_GENERIC_TEXT(ROLE_OBJECT_NAME, "user_role")
PRST_GENERIC_TEXT(USER_ACCOUNT_OBJECT_NAME, "user_account")
PRST_GENERIC_TEXT(USER_ACCESS_CONTROL_OBJECT_NAME, "user_access_control")
PRST_GENERIC_TEXT(KEY_VALUE_OBJECT_NAME, "keyvalue")
PRST_GENERIC_TEXT(SAMPLE_OBJECT_NAME, "sample")
PRST_GENERIC_TEXT(SQL_QUERY_OBJECT_NAME, "sql_query")
PRST_GENERIC_TEXT(SQL_QUERY_GROUP_OBJECT_NAME, "sql_query_group")
PRST_GENERIC_TEXT(SNMP_QUERY_OBJECT_NAME, "snmp_query")
PRST_GENERIC_TEXT(SNMP_QUERY_GROUP_OBJECT_NAME, "snmp_query_group")
PRST_GENERIC_TEXT(DOMAIN_OBJECT_NAME, "domain")
PRST_GENERIC_TEXT(DOMAIN_GROUP_OBJECT_NAME, "domain_group")
PRST_GENERIC_TEXT(DEVICE_ACCOUNT_OBJECT_NAME, "account")
std::string DEVICE_ACCESS_CONTROL_OBJECT_NAME() {
    return "access_control";
}
PRST_GENERIC_TEXT(CAPABILITY_OBJECT_NAME, "capability")
PRST_GENERIC_TEXT(DOMAIN_ID_TABLE_NAME, "hlx_domain_id")
PRST_GENERIC_TEXT(DOMAIN_MSHIPS_TABLE_NAME, "hlx_domain_mships")
PRST_GENERIC_TEXT(SECURED_OBJECT_TABLE_NAME, "hlx_secured_object")
PRST_GENERIC_TEXT(DOMAIN_MSHIPS_LINKS_TABLE_NAME, "hlx_domain_mships_links")
PRST_GENERIC_TEXT(ACCOUNTS_TABLE_NAME, "hlx_accounts")
PRST_GENERIC_TEXT(USER_ACCOUNTS_TABLE_NAME, "hlx_user_accounts")
PRST_GENERIC_TEXT(DOMAINS_TABLE_NAME, "hlx_domains")
PRST_GENERIC_TEXT(DOMAIN_NAME_ID_TABLE_NAME, "hlx_domain_name_id")
PRST_GENERIC_TEXT(BI_DOMGRP_LINKS_TABLE_NAME, "hlx_bi_domgrp_links")
PRST_GENERIC_TEXT(DOMAIN_GROUPS_TABLE_NAME, "hlx_domain_groups")
PRST_GENERIC_TEXT(ACCESS_CONTROL_TABLE_NAME, "hlx_access_control")
PRST_GENERIC_TEXT(USER_ACCESS_CONTROL_TABLE_NAME, "hlx_user_access_control")
PRST_GENERIC_TEXT(KEYVALUES_TABLE_NAME, "hlx_keyvalues")
PRST_GENERIC_TEXT(SAMPLE_TABLE_NAME, "hlx_sample")
PRST_GENERIC_TEXT(SQL_QUERY_TABLE_NAME, "hlx_sql_query")
PRST_GENERIC_TEXT(SQL_ARG_TABLE_NAME, "hlx_sql_arg")
PRST_GENERIC_TEXT(SQL_ARG_LINKS_TABLE_NAME, "hlx_sql_arg_links")
PRST_GENERIC_TEXT(SQL_TARGET_TABLE_NAME, "hlx_sql_target")
PRST_GENERIC_TEXT(SQL_TARGET_LINKS_TABLE_NAME, "hlx_sql_target_links")
PRST_GENERIC_TEXT(QUERY_GRP_LINKS_TABLE_NAME, "hlx_query_grp_links")
PRST_GENERIC_TEXT(QUERY_GROUPS_TABLE_NAME, "hlx_query_groups")
PRST_GENERIC_TEXT(SNMP_QUERY_TABLE_NAME, "hlx_snmp_query")
PRST_GENERIC_TEXT(SNMP_GRP_LINKS_TABLE_NAME, "hlx_snmp_grp_links")
PRST_GENERIC_TEXT(SNMP_GROUPS_TABLE_NAME, "hlx_snmp_groups")
PRST_GENERIC_TEXT(CAPABILITY_TABLE_NAME, "hlx_capability")
PRST_GENERIC_TEXT(ROLES_TABLE_NAME, "hlx_roles")
PRST_GENERIC_TEXT(ROLE_LINKS_TABLE_NAME, "hlx_role_links")
PRST_GENERIC_TEXT(ADDRESS_TABLE_NAME, "hlx_address")
