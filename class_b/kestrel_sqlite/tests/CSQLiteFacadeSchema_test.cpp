#include "sqlite_test_host.h"

#include "oodb/CDBException.h"
#include "oodb/CDBForeignKeyClass.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBTypeStringMap.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// The tables as the persistent classes register them, written down from their descriptions and not
// from schema.sql: every registered column with its type, the reference and link columns that the
// framework writes itself, and the link-record columns.
namespace {
using column_list_t = std::vector<std::pair<std::string, std::string>>;

const std::string STRING = "[__DB_TYPE_STRING__]";
const std::string BOOL = "[__DB_TYPE_BOOL__]";
const std::string LONG = "[__DB_TYPE_LONG__]";
const std::string ULONG = "[__DB_TYPE_ULONG__]";
const std::string SHORT = "[__DB_TYPE_SHORT__]";
const std::string UINT32 = "[__DB_TYPE_UINT32__]";
const std::string TIME_STAMP = "[__DB_TYPE_TIME_STAMP__]";
const std::string BINARY_BLOB = "[__DB_TYPE_BINARY_BLOB__]";
const std::string DOMAIN_ID = "[__DB_TYPE_DOMAIN_ID__]";
const std::string ACCESS_ID = "[__DB_TYPE_ACCESS_ID__]";
const std::string ACCESS_RIGHTS = "[__DB_TYPE_ACCESS_RIGHTS__]";
const std::string IP_ADDRESS = "[__DB_TYPE_IP_ADDRESS__]";

// The registered columns of the generic classes, of the TFTP policy and of the persistent addresses;
// hlx_sql_query also keeps its TAG.
const std::map<std::string, column_list_t>& registered() {
    static const std::map<std::string, column_list_t> tables = {
        {"hlx_domain_id", {{"DOMAIN_ID", LONG}, {"SRC_PK", LONG}, {"SRC_TABLE", STRING}, {"DOMAIN_TYPE", SHORT}}},
        {"hlx_domain_mships", {}},
        {"hlx_secured_object", {}},
        {"hlx_domain_mships_links", {{"DEST_SEQ_KEY", ULONG}}},
        {"hlx_accounts",
         {{"NAME", STRING}, {"DESCRIPTION", STRING}, {"ENABLED", BOOL}, {"ACLASS", STRING},
          {"RECONFIG_TIME", TIME_STAMP}, {"REPROV_TIME", TIME_STAMP}, {"SUBSCRIBER_ID", STRING},
          {"SUBSCRIPTION_ID", STRING}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}}},
        {"hlx_user_accounts",
         {{"NAME", STRING}, {"ENABLED", BOOL}, {"DESCRIPTION", STRING}, {"PASS", STRING},
          {"MIN_CREATE_RIGHTS", STRING}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}}},
        {"hlx_domains",
         {{"PRIORITY", UINT32}, {"NAME", STRING}, {"DESCRIPTION", STRING}, {"MDATA", STRING},
          {"DOMAIN_TYPE", SHORT}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}}},
        {"hlx_domain_name_id", {{"DOMAIN_ID", LONG}, {"NAME", STRING}}},
        {"hlx_bi_domgrp_links", {{"DEST_SEQ_KEY", ULONG}}},
        {"hlx_domain_groups", {{"NAME", STRING}, {"DESCRIPTION", STRING}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}}},
        {"hlx_access_control",
         {{"DOMAIN_ID", DOMAIN_ID}, {"ACCESS_ID", ACCESS_ID}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}}},
        {"hlx_user_access_control",
         {{"DOMAIN_ID", DOMAIN_ID}, {"ACCESS_ID", ACCESS_ID}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}}},
        {"hlx_keyvalues",
         {{"KCLASS", STRING}, {"SUBCLASS", STRING}, {"KKEY", STRING}, {"KVALUE", STRING}, {"ENABLED", BOOL},
          {"OID", LONG}, {"MOD_TIME", TIME_STAMP}}},
        {"hlx_sample", {{"VERSION", LONG}, {"RAWDATA", BINARY_BLOB}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}}},
        {"hlx_sql_query",
         {{"NAME", STRING}, {"DESCRIPTION", STRING}, {"WHERE_CLAUSE", STRING}, {"OID", LONG},
          {"MOD_TIME", TIME_STAMP}, {"TAG", STRING}}},
        {"hlx_sql_arg", {{"NAME", STRING}, {"ARG_TYPE", STRING}}},
        {"hlx_sql_arg_links", {{"DEST_NAME_KEY", STRING}}},
        {"hlx_sql_target", {{"NAME", STRING}}},
        {"hlx_sql_target_links", {}},
        {"hlx_query_grp_links", {{"DEST_SEQ_KEY", ULONG}}},
        {"hlx_query_groups", {{"NAME", STRING}, {"DESCRIPTION", STRING}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}}},
        {"hlx_snmp_query",
         {{"NAME", STRING}, {"DESCRIPTION", STRING}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP},
          {"PREFIX_NAME", STRING}, {"OBJECT_NAME", STRING}}},
        {"hlx_snmp_grp_links", {{"DEST_SEQ_KEY", ULONG}}},
        {"hlx_snmp_groups", {{"NAME", STRING}, {"DESCRIPTION", STRING}, {"OID", LONG}, {"MOD_TIME", TIME_STAMP}}},
        {"hlx_capability",
         {{"TARGET_CLASS", STRING}, {"DESCRIPTION", STRING}, {"RIGHTS", ACCESS_RIGHTS}, {"ROLE_ID", DOMAIN_ID},
          {"OID", LONG}, {"MOD_TIME", TIME_STAMP}}},
        {"hlx_roles", {{"OID", LONG}, {"MOD_TIME", TIME_STAMP}}},
        {"hlx_role_links", {{"DEST_NAME_KEY", STRING}}},
        {"tftp_policy",
         {{"NAME", STRING}, {"DESCRIPTION", STRING}, {"ENABLED", BOOL}, {"DATA", STRING}, {"OID", LONG},
          {"MOD_TIME", TIME_STAMP}}},
        {"hlx_address", {{"ADDR", IP_ADDRESS}, {"SRC_PK", LONG}, {"SRC_TABLE", STRING}}},
    };
    return tables;
}

struct CReference {
    std::string table;
    std::string column;
    std::string target;
};

// Every reference attribute with its one target: the secured-object reference of every secured class,
// the memberships of a secured object, a role's domain, a domain's name row, and both ends of every
// link record (in a bidirectional link table also its BI_ ends).
std::vector<CReference> references() {
    std::vector<CReference> list = {
        {"hlx_secured_object", "DOM_MEMBERSHIPS_REF", "hlx_domain_mships"},
        {"hlx_roles", "DOMAIN_REF", "hlx_domains"},
        {"hlx_domains", "NAME_ID_REF", "hlx_domain_name_id"},
    };
    for (const char* secured : {"hlx_accounts", "hlx_user_accounts", "hlx_domains", "hlx_domain_groups", "hlx_keyvalues",
                                "hlx_sample", "hlx_sql_query", "hlx_query_groups", "hlx_snmp_query", "hlx_snmp_groups",
                                "hlx_capability", "hlx_roles", "tftp_policy"})
        list.push_back({secured, "SECURED_REF", "hlx_secured_object"});
    struct CLink {
        const char* table;
        const char* source;
        const char* destination;
        bool bidirectional;
    };
    const CLink links[] = {
        {"hlx_domain_mships_links", "hlx_domain_mships", "hlx_domain_id", false},
        {"hlx_bi_domgrp_links", "hlx_domain_groups", "hlx_domains", true},
        {"hlx_sql_arg_links", "hlx_sql_query", "hlx_sql_arg", false},
        {"hlx_sql_target_links", "hlx_sql_query", "hlx_sql_target", false},
        {"hlx_query_grp_links", "hlx_query_groups", "hlx_sql_query", true},
        {"hlx_snmp_grp_links", "hlx_snmp_groups", "hlx_snmp_query", true},
        {"hlx_role_links", "hlx_roles", "hlx_capability", false},
    };
    for (const CLink& link : links) {
        list.push_back({link.table, "SRC_ATTR_REF", link.source});
        list.push_back({link.table, "DEST_ATTR_REF", link.destination});
        if (link.bidirectional) {
            list.push_back({link.table, "BI_SRC_REF", link.source});
            list.push_back({link.table, "BI_DEST_REF", link.destination});
        }
    }
    return list;
}

// The column of each link attribute, which holds the key of one of its links.
const std::vector<std::pair<std::string, std::string>>& linkAttributes() {
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"hlx_domain_mships", "DOM_LIST"},   {"hlx_domains", "GROUPDOM"},         {"hlx_domain_groups", "DOM_MEMBERS"},
        {"hlx_sql_query", "QUERY_ARGS"},     {"hlx_sql_query", "TARGET_CLASSES"}, {"hlx_sql_query", "QUERY_GROUPS"},
        {"hlx_query_groups", "QUERY_MEMBERS"}, {"hlx_snmp_query", "GROUP_MEMBERS"}, {"hlx_snmp_groups", "QUERY_MEMBERS"},
        {"hlx_roles", "CAPABILITIES"},
    };
    return list;
}

bool isLinkTable(const std::string& table) {
    return table.size() > 6 && table.compare(table.size() - 6, 6, "_links") == 0;
}

class Schema : public sqlite_test::SQLitePlugin {
protected:
    Schema() : db(opened()), raw(database()) {}

    // Whether an index of the table starts with the column.
    bool indexed(const std::string& table, const std::string& column) {
        CSQLiteStatement indexes(raw.handle(), "SELECT name FROM pragma_index_list(?1)");
        indexes.bind(1, table);
        while (indexes.step()) {
            CSQLiteStatement first(raw.handle(), "SELECT name FROM pragma_index_info(?1) WHERE seqno = 0");
            first.bind(1, indexes.text(0));
            if (first.step() && first.text(0) == column)
                return true;
        }
        return false;
    }

    sqlite_test::facade_t db;
    CSQLiteConnection raw;
};
} // namespace

TEST_F(Schema, EveryTableIsPreparedWithItsRegisteredColumns) {
    ASSERT_EQ(registered().size(), 29u);
    for (const auto& [table, columns] : registered()) {
        SCOPED_TRACE(table);
        std::unique_ptr<std::string> name(db->dbTableName(temp.path(), table));
        EXPECT_EQ(*name, table);
        EXPECT_NO_THROW(db->prepareTable(*name, temp.path()));
        const CDBTypeStringMap& definitions = db->columnDefinitions(table);
        EXPECT_EQ(definitions.get("PK"), LONG);
        for (const auto& [column, token] : columns)
            EXPECT_EQ(definitions.get(column, "<missing>"), token) << column;
        CDBTypeStringMap types;
        db->columnTypes(table, types);
        EXPECT_EQ(types.string(), definitions.string());
        // The map is the facade's: every call returns the same one.
        EXPECT_EQ(&db->columnDefinitions(table), &definitions);
    }
    EXPECT_EQ(raw.integer("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'SCHEMA\\_%' "
                          "ESCAPE '\\'"),
              29);
}

TEST_F(Schema, ReferencesHaveTheirClassColumnsIndexesAndForeignKeys) {
    std::map<std::string, std::set<std::string>> referring;
    for (const CReference& reference : references()) {
        SCOPED_TRACE(reference.table + "." + reference.column);
        referring[reference.table].insert(reference.column);
        const CDBTypeStringMap& definitions = db->columnDefinitions(reference.table);
        EXPECT_EQ(definitions.get(reference.column, "<missing>"), LONG);
        EXPECT_EQ(definitions.get(reference.column + "_CL", "<missing>"), STRING);
        EXPECT_TRUE(indexed(reference.table, reference.column));

        std::unique_ptr<CDBResultPtr> record(db->newRecord(true, reference.table, 0));
        const CDBForeignKeyValue& value = (*record)->foreignKeys().find(reference.column);
        EXPECT_EQ(value.keyClass()->refPrototype(), reference.target);
        EXPECT_EQ(value.keyClass()->refColumn(), "PK");
        EXPECT_EQ(value.key(), -1);
        EXPECT_EQ((*record)->get(reference.column), "-1");
    }
    // No other column has a foreign key.
    for (const auto& entry : registered()) {
        std::unique_ptr<CDBResultPtr> record(db->newRecord(true, entry.first, 0));
        EXPECT_EQ((*record)->foreignKeys().size(), referring[entry.first].size()) << entry.first;
    }
}

TEST_F(Schema, LinkAttributesKeepTheirConditionAndLinkTablesTheirRecordColumns) {
    for (const auto& [table, column] : linkAttributes()) {
        const CDBTypeStringMap& definitions = db->columnDefinitions(table);
        EXPECT_EQ(definitions.get(column, "<missing>"), LONG) << table << "." << column;
        EXPECT_EQ(definitions.get(column + "_SC", "<missing>"), STRING) << table << "." << column;
    }
    const column_list_t linkColumns = {{"SRC_ATTR_NAME", STRING}, {"DEST_ATTR_NAME", STRING},
                                       {"DEST_SEQ_KEY", ULONG},   {"DEST_NAME_KEY", STRING}};
    for (const auto& entry : registered()) {
        if (!isLinkTable(entry.first))
            continue;
        const CDBTypeStringMap& definitions = db->columnDefinitions(entry.first);
        for (const auto& [column, token] : linkColumns)
            EXPECT_EQ(definitions.get(column, "<missing>"), token) << entry.first << "." << column;
        if (definitions.exists("BI_SRC_REF")) {
            EXPECT_EQ(definitions.get("DEST_EXT_SEQ_KEY", "<missing>"), ULONG) << entry.first;
        }
    }
}

TEST_F(Schema, NamesObjectIdsAndDomainLookupsAreIndexed) {
    for (const auto& [table, columns] : registered())
        for (const auto& column : columns)
            if (column.first == "NAME" || column.first == "OID") {
                EXPECT_TRUE(indexed(table, column.first)) << table << "." << column.first;
            }
    EXPECT_TRUE(indexed("hlx_domain_id", "DOMAIN_ID"));
    EXPECT_TRUE(indexed("hlx_domain_id", "SRC_PK"));
    EXPECT_TRUE(indexed("hlx_domain_name_id", "DOMAIN_ID"));
    EXPECT_TRUE(indexed("hlx_access_control", "DOMAIN_ID"));
    EXPECT_TRUE(indexed("hlx_user_access_control", "DOMAIN_ID"));
    EXPECT_TRUE(indexed("hlx_user_access_control", "ACCESS_ID"));
    EXPECT_TRUE(indexed("hlx_capability", "ROLE_ID"));
}

TEST_F(Schema, AnUnknownTableIsRefused) {
    const std::string text = "Table 'nosuch' does not exist in the database '" + database() + "'. (No such table.)";
    EXPECT_EQ(sqlite_test::thrownText<CDBException<14>>([&] { db->prepareTable("nosuch", temp.path()); }), text);
    EXPECT_EQ(sqlite_test::thrownText<CDBException<14>>([&] { db->columnDefinitions("nosuch"); }), text);
    // Table names compare with letter case, as record prototype names do.
    EXPECT_EQ(sqlite_test::thrownText<CDBException<14>>([&] { db->prepareTable("TFTP_POLICY", temp.path()); }),
              "Table 'TFTP_POLICY' does not exist in the database '" + database() + "'. (No such table.)");
    EXPECT_EQ(sqlite_test::thrownText<CDBException<14>>([&] { db->newRecord(false, "SCHEMA_GENERATORS", 0); }),
              "Table 'SCHEMA_GENERATORS' does not exist in the database '" + database() + "'. (No such table.)");
    const auto refusal = hlx::test::caught<CDBException<14>>([&] { db->newRecord(true, "nosuch", 0); });
    EXPECT_EQ(refusal.module(), "kestrel_sqlite");
    EXPECT_EQ(refusal.severity(), hlx::CException::error);
    // Each refusal is logged once.
    EXPECT_EQ(host.log.chains().size(), 5u);
}
