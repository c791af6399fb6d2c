#pragma once

#include <string>

// The names of the generic persistent classes: their class-name keys (under which prototypes, the
// object factory and the initializer's class lists know them), their console object names and the
// tables of the generic schema. Each string is built once, on the first call of its accessor, also
// when several threads call it first together, and lives until the process ends; every call returns
// the same object. Each class gives its classNameConstant() the same key.

// Class-name keys.
const std::string& SECURED_OBJECT_IMPL_CLASS_NAME(); // "CPrstSecuredObjectImpl"
const std::string& DEVICE_ACCOUNT_CLASS_NAME();      // "CPrstDeviceAccount"
const std::string& USER_ACCOUNT_CLASS_NAME();        // "CPrstUserAccount"
const std::string& DOMAIN_CLASS_NAME();              // "CPrstDomain"
const std::string& DOMAIN_GROUP_CLASS_NAME();        // "CPrstDomainGroup"
// A new string on every call.
std::string DEVICE_ACCESS_CONTROL_CLASS_NAME();      // "CPrstDeviceAccessControl"
const std::string& USER_ACCESS_CONTROL_CLASS_NAME(); // "CPrstUserAccessControl"
const std::string& KEY_VALUE_CLASS_NAME();           // "CPrstKeyValue"
const std::string& SAMPLE_CLASS_NAME();              // "CPrstSample"
const std::string& SQL_QUERY_CLASS_NAME();           // "CPrstSQLQuery"
const std::string& SQL_QUERY_GROUP_CLASS_NAME();     // "CPrstSQLQueryGroup"
const std::string& SNMP_QUERY_CLASS_NAME();          // "CPrstSNMPQuery"
const std::string& SNMP_QUERY_GROUP_CLASS_NAME();    // "CPrstSNMPQueryGroup"
const std::string& CAPABILITY_CLASS_NAME();          // "CPrstCapability"
const std::string& ROLE_CLASS_NAME();                // "CPrstRole"
const std::string& IP_ADDRESS_CLASS_NAME();          // "CPrstIPAddress"

// Console object names.
const std::string& ROLE_OBJECT_NAME();                // "user_role"
const std::string& USER_ACCOUNT_OBJECT_NAME();        // "user_account"
const std::string& USER_ACCESS_CONTROL_OBJECT_NAME(); // "user_access_control"
const std::string& KEY_VALUE_OBJECT_NAME();           // "keyvalue"
const std::string& SAMPLE_OBJECT_NAME();              // "sample"
const std::string& SQL_QUERY_OBJECT_NAME();           // "sql_query"
const std::string& SQL_QUERY_GROUP_OBJECT_NAME();     // "sql_query_group"
const std::string& SNMP_QUERY_OBJECT_NAME();          // "snmp_query"
const std::string& SNMP_QUERY_GROUP_OBJECT_NAME();    // "snmp_query_group"
const std::string& DOMAIN_OBJECT_NAME();              // "domain"
const std::string& DOMAIN_GROUP_OBJECT_NAME();        // "domain_group"
const std::string& DEVICE_ACCOUNT_OBJECT_NAME();      // "account"
// A new string on every call.
std::string DEVICE_ACCESS_CONTROL_OBJECT_NAME();      // "access_control"
const std::string& CAPABILITY_OBJECT_NAME();          // "capability"

// Tables of the generic schema.
const std::string& DOMAIN_ID_TABLE_NAME();           // "hlx_domain_id"
const std::string& DOMAIN_MSHIPS_TABLE_NAME();       // "hlx_domain_mships"
const std::string& SECURED_OBJECT_TABLE_NAME();      // "hlx_secured_object"
const std::string& DOMAIN_MSHIPS_LINKS_TABLE_NAME(); // "hlx_domain_mships_links"
const std::string& ACCOUNTS_TABLE_NAME();            // "hlx_accounts"
const std::string& USER_ACCOUNTS_TABLE_NAME();       // "hlx_user_accounts"
const std::string& DOMAINS_TABLE_NAME();             // "hlx_domains"
const std::string& DOMAIN_NAME_ID_TABLE_NAME();      // "hlx_domain_name_id"
const std::string& BI_DOMGRP_LINKS_TABLE_NAME();     // "hlx_bi_domgrp_links"
const std::string& DOMAIN_GROUPS_TABLE_NAME();       // "hlx_domain_groups"
const std::string& ACCESS_CONTROL_TABLE_NAME();      // "hlx_access_control"
const std::string& USER_ACCESS_CONTROL_TABLE_NAME(); // "hlx_user_access_control"
const std::string& KEYVALUES_TABLE_NAME();           // "hlx_keyvalues"
const std::string& SAMPLE_TABLE_NAME();              // "hlx_sample"
const std::string& SQL_QUERY_TABLE_NAME();           // "hlx_sql_query"
const std::string& SQL_ARG_TABLE_NAME();             // "hlx_sql_arg"
const std::string& SQL_ARG_LINKS_TABLE_NAME();       // "hlx_sql_arg_links"
const std::string& SQL_TARGET_TABLE_NAME();          // "hlx_sql_target"
const std::string& SQL_TARGET_LINKS_TABLE_NAME();    // "hlx_sql_target_links"
const std::string& QUERY_GRP_LINKS_TABLE_NAME();     // "hlx_query_grp_links"
const std::string& QUERY_GROUPS_TABLE_NAME();        // "hlx_query_groups"
const std::string& SNMP_QUERY_TABLE_NAME();          // "hlx_snmp_query"
const std::string& SNMP_GRP_LINKS_TABLE_NAME();      // "hlx_snmp_grp_links"
const std::string& SNMP_GROUPS_TABLE_NAME();         // "hlx_snmp_groups"
const std::string& CAPABILITY_TABLE_NAME();          // "hlx_capability"
const std::string& ROLES_TABLE_NAME();               // "hlx_roles"
const std::string& ROLE_LINKS_TABLE_NAME();          // "hlx_role_links"
const std::string& ADDRESS_TABLE_NAME();             // "hlx_address": persistent IP addresses
