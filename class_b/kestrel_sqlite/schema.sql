-- The database of kestrel_sqlite, layout revision 1.
--
-- The plug-in compiles this file in and runs it once on a new or empty database, inside the
-- BEGIN IMMEDIATE in which it also sets PRAGMA user_version to the layout revision, 1; the
-- revision is kept there, in the database file's header, not in a table. Every change of this
-- file raises the revision and adds an upgrade step; a step that adds a table adds its generator
-- row too.
--
-- Column types. A column's declared type is two words: the storage word, which gives SQLite the
-- column's affinity (INTEGER for the numeric tokens, TEXT for texts and addresses, BLOB for the
-- blob), and the word of its field-type token: "INTEGER ULONG" is "[__DB_TYPE_ULONG__]",
-- "TEXT STRING" is "[__DB_TYPE_STRING__]". PRAGMA table_info gives the declared type back as
-- written. "PK" is declared INTEGER alone, which makes it the rowid; its token is
-- "[__DB_TYPE_LONG__]".
--
-- Every column is NOT NULL with a default: '' for texts, 0 for numbers, times, ids and rights,
-- X'' for the blob, '0.0.0.0' for addresses.
--
-- References. A reference column names its one target table with REFERENCES, which the plug-in
-- reads with PRAGMA foreign_key_list; the connection runs with foreign_keys off, since -1 marks an
-- empty reference and an owned target may be written after its source. Beside a reference column
-- X stands its class column X_CL; beside a link attribute's column Y (the key of one of its link
-- rows) its condition column Y_SC. A link table (name ending in _links) holds every column of its
-- link record class, whether its kind of link uses the column or not.
--
-- Beside each column, the class that writes it.

-- The schema version that the data follows; open refuses a database of another version.
CREATE TABLE "SCHEMA_VERSION" (
    "NUMBER" INTEGER NOT NULL
);
INSERT INTO "SCHEMA_VERSION" ("NUMBER") VALUES (23);

-- The last key issued for each table's "PK"; a key is never issued twice.
CREATE TABLE "SCHEMA_GENERATORS" (
    "TABLE_NAME" TEXT NOT NULL PRIMARY KEY,
    "LAST_KEY" INTEGER NOT NULL DEFAULT 0
);

-- hlx_domain_id: one domain membership of one secured row: SRC_PK is that row's key, SRC_TABLE the
-- domain id as an unsigned decimal, '_' and that row's table.
CREATE TABLE "hlx_domain_id" (
    "PK" INTEGER PRIMARY KEY,                       -- kestrel_sqlite, from SCHEMA_GENERATORS
    "DOMAIN_ID" INTEGER LONG NOT NULL DEFAULT 0,    -- CPrstDomainID
    "SRC_PK" INTEGER LONG NOT NULL DEFAULT 0,       -- CPrstDomainID
    "SRC_TABLE" TEXT STRING NOT NULL DEFAULT '',    -- CPrstDomainID
    "DOMAIN_TYPE" INTEGER SHORT NOT NULL DEFAULT 0  -- CPrstDomainID
);
CREATE INDEX "hlx_domain_id_DOMAIN_ID" ON "hlx_domain_id" ("DOMAIN_ID");
CREATE INDEX "hlx_domain_id_SRC_PK" ON "hlx_domain_id" ("SRC_PK");

-- hlx_domain_mships: the domain memberships of one secured row.
CREATE TABLE "hlx_domain_mships" (
    "PK" INTEGER PRIMARY KEY,                      -- kestrel_sqlite, from SCHEMA_GENERATORS
    "DOM_LIST" INTEGER LONG NOT NULL DEFAULT 0,    -- CPrstDomainMemberships: key of one link row
    "DOM_LIST_SC" TEXT STRING NOT NULL DEFAULT ''  -- CPrstDomainMemberships: condition of DOM_LIST
);

-- hlx_secured_object: the secured-object record of one secured row.
CREATE TABLE "hlx_secured_object" (
    "PK" INTEGER PRIMARY KEY,                                                                    -- kestrel_sqlite, from SCHEMA_GENERATORS
    "DOM_MEMBERSHIPS_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_domain_mships" ("PK"), -- CPrstSecuredObjectImpl
    "DOM_MEMBERSHIPS_REF_CL" TEXT STRING NOT NULL DEFAULT ''                                     -- CPrstSecuredObjectImpl: class of DOM_MEMBERSHIPS_REF
);
CREATE INDEX "hlx_secured_object_DOM_MEMBERSHIPS_REF" ON "hlx_secured_object" ("DOM_MEMBERSHIPS_REF");

-- hlx_domain_mships_links: rows of CPrstLink2OrderedMany<CPrstDomainMemberships,CPrstDomainID>.
CREATE TABLE "hlx_domain_mships_links" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "SRC_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_domain_mships" ("PK"), -- CPrstLink2Many
    "SRC_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                    -- CPrstLink2Many: class of SRC_ATTR_REF
    "DEST_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_domain_id" ("PK"),    -- CPrstLink2Many
    "DEST_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                   -- CPrstLink2Many: class of DEST_ATTR_REF
    "SRC_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                      -- CPrstLink2Many
    "DEST_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                     -- CPrstLink2Many
    "DEST_SEQ_KEY" INTEGER ULONG NOT NULL DEFAULT 0,                                      -- CPrstLink2Many
    "DEST_NAME_KEY" TEXT STRING NOT NULL DEFAULT ''                                       -- CPrstLink2Many
);
CREATE INDEX "hlx_domain_mships_links_SRC_ATTR_REF" ON "hlx_domain_mships_links" ("SRC_ATTR_REF");
CREATE INDEX "hlx_domain_mships_links_DEST_ATTR_REF" ON "hlx_domain_mships_links" ("DEST_ATTR_REF");

-- hlx_accounts: device accounts.
CREATE TABLE "hlx_accounts" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "NAME" TEXT STRING NOT NULL DEFAULT '',                                               -- CPrstDeviceAccount
    "DESCRIPTION" TEXT STRING NOT NULL DEFAULT '',                                        -- CPrstDeviceAccount
    "ENABLED" INTEGER BOOL NOT NULL DEFAULT 0,                                            -- CPrstDeviceAccount
    "ACLASS" TEXT STRING NOT NULL DEFAULT '',                                             -- CPrstDeviceAccount
    "RECONFIG_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                -- CPrstDeviceAccount
    "REPROV_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                  -- CPrstDeviceAccount
    "SUBSCRIBER_ID" TEXT STRING NOT NULL DEFAULT '',                                      -- CPrstDeviceAccount
    "SUBSCRIPTION_ID" TEXT STRING NOT NULL DEFAULT '',                                    -- CPrstDeviceAccount
    "OID" INTEGER LONG NOT NULL DEFAULT 0,                                                -- CFirstClassObject<CPrstAccount>
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                     -- CFirstClassObject<CPrstAccount>
    "SECURED_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_secured_object" ("PK"), -- CPersistentSecuredObject<CPrstAccount>
    "SECURED_REF_CL" TEXT STRING NOT NULL DEFAULT ''                                      -- CPersistentSecuredObject<CPrstAccount>: class of SECURED_REF
);
CREATE INDEX "hlx_accounts_NAME" ON "hlx_accounts" ("NAME");
CREATE INDEX "hlx_accounts_OID" ON "hlx_accounts" ("OID");
CREATE INDEX "hlx_accounts_SECURED_REF" ON "hlx_accounts" ("SECURED_REF");

-- hlx_user_accounts: console user accounts.
CREATE TABLE "hlx_user_accounts" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "NAME" TEXT STRING NOT NULL DEFAULT '',                                               -- CPrstUserAccount
    "ENABLED" INTEGER BOOL NOT NULL DEFAULT 0,                                            -- CPrstUserAccount
    "DESCRIPTION" TEXT STRING NOT NULL DEFAULT '',                                        -- CPrstUserAccount
    "PASS" TEXT STRING NOT NULL DEFAULT '',                                               -- CPrstUserAccount
    "MIN_CREATE_RIGHTS" TEXT STRING NOT NULL DEFAULT '',                                  -- CPrstUserAccount
    "OID" INTEGER LONG NOT NULL DEFAULT 0,                                                -- CFirstClassObject<CPrstAccount>
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                     -- CFirstClassObject<CPrstAccount>
    "SECURED_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_secured_object" ("PK"), -- CPersistentSecuredObject<CPrstAccount>
    "SECURED_REF_CL" TEXT STRING NOT NULL DEFAULT ''                                      -- CPersistentSecuredObject<CPrstAccount>: class of SECURED_REF
);
CREATE INDEX "hlx_user_accounts_NAME" ON "hlx_user_accounts" ("NAME");
CREATE INDEX "hlx_user_accounts_OID" ON "hlx_user_accounts" ("OID");
CREATE INDEX "hlx_user_accounts_SECURED_REF" ON "hlx_user_accounts" ("SECURED_REF");

-- hlx_domains: domains; a role's own domain is one of them.
CREATE TABLE "hlx_domains" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "PRIORITY" INTEGER UINT32 NOT NULL DEFAULT 0,                                         -- CPrstDomain
    "NAME" TEXT STRING NOT NULL DEFAULT '',                                               -- CPrstDomain
    "DESCRIPTION" TEXT STRING NOT NULL DEFAULT '',                                        -- CPrstDomain
    "MDATA" TEXT STRING NOT NULL DEFAULT '',                                              -- CPrstDomain
    "DOMAIN_TYPE" INTEGER SHORT NOT NULL DEFAULT 0,                                       -- CPrstDomain
    "OID" INTEGER LONG NOT NULL DEFAULT 0,                                                -- CFirstClassObject<CPrstDomain>
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                     -- CFirstClassObject<CPrstDomain>
    "SECURED_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_secured_object" ("PK"), -- CPersistentSecuredObject<CPrstDomain>
    "SECURED_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                     -- CPersistentSecuredObject<CPrstDomain>: class of SECURED_REF
    "NAME_ID_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_domain_name_id" ("PK"), -- CPrstDomain
    "NAME_ID_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                     -- CPrstDomain: class of NAME_ID_REF
    "GROUPDOM" INTEGER LONG NOT NULL DEFAULT 0,                                           -- CPrstDomain: key of one link row
    "GROUPDOM_SC" TEXT STRING NOT NULL DEFAULT ''                                         -- CPrstDomain: condition of GROUPDOM
);
CREATE INDEX "hlx_domains_NAME" ON "hlx_domains" ("NAME");
CREATE INDEX "hlx_domains_OID" ON "hlx_domains" ("OID");
CREATE INDEX "hlx_domains_SECURED_REF" ON "hlx_domains" ("SECURED_REF");
CREATE INDEX "hlx_domains_NAME_ID_REF" ON "hlx_domains" ("NAME_ID_REF");

-- hlx_domain_name_id: the name row of one domain.
CREATE TABLE "hlx_domain_name_id" (
    "PK" INTEGER PRIMARY KEY,                    -- kestrel_sqlite, from SCHEMA_GENERATORS
    "DOMAIN_ID" INTEGER LONG NOT NULL DEFAULT 0, -- CPrstDomainNameID
    "NAME" TEXT STRING NOT NULL DEFAULT ''       -- CPrstDomainNameID
);
CREATE INDEX "hlx_domain_name_id_NAME" ON "hlx_domain_name_id" ("NAME");

-- hlx_bi_domgrp_links: rows of CPrstBiLink2OrderedMany<CPrstDomainGroup,CPrstDomain>; the row's
-- ends are stored in BI_SRC_REF and BI_DEST_REF, and SRC_ATTR_REF and DEST_ATTR_REF stay empty.
CREATE TABLE "hlx_bi_domgrp_links" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "SRC_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_domain_groups" ("PK"), -- CPrstLink2Many
    "SRC_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                    -- CPrstLink2Many: class of SRC_ATTR_REF
    "DEST_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_domains" ("PK"),      -- CPrstLink2Many
    "DEST_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                   -- CPrstLink2Many: class of DEST_ATTR_REF
    "SRC_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                      -- CPrstLink2Many
    "DEST_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                     -- CPrstLink2Many
    "DEST_SEQ_KEY" INTEGER ULONG NOT NULL DEFAULT 0,                                      -- CPrstLink2Many
    "DEST_NAME_KEY" TEXT STRING NOT NULL DEFAULT '',                                      -- CPrstLink2Many
    "BI_SRC_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_domain_groups" ("PK"),   -- CPrstBiLinkMany2Many
    "BI_SRC_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                      -- CPrstBiLinkMany2Many: class of BI_SRC_REF
    "BI_DEST_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_domains" ("PK"),        -- CPrstBiLinkMany2Many
    "BI_DEST_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                     -- CPrstBiLinkMany2Many: class of BI_DEST_REF
    "DEST_EXT_SEQ_KEY" INTEGER ULONG NOT NULL DEFAULT 0                                   -- CPrstBiLink2OrderedMany
);
CREATE INDEX "hlx_bi_domgrp_links_SRC_ATTR_REF" ON "hlx_bi_domgrp_links" ("SRC_ATTR_REF");
CREATE INDEX "hlx_bi_domgrp_links_DEST_ATTR_REF" ON "hlx_bi_domgrp_links" ("DEST_ATTR_REF");
CREATE INDEX "hlx_bi_domgrp_links_BI_SRC_REF" ON "hlx_bi_domgrp_links" ("BI_SRC_REF");
CREATE INDEX "hlx_bi_domgrp_links_BI_DEST_REF" ON "hlx_bi_domgrp_links" ("BI_DEST_REF");

-- hlx_domain_groups: domain groups.
CREATE TABLE "hlx_domain_groups" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "NAME" TEXT STRING NOT NULL DEFAULT '',                                               -- CPrstDomainGroup
    "DESCRIPTION" TEXT STRING NOT NULL DEFAULT '',                                        -- CPrstDomainGroup
    "OID" INTEGER LONG NOT NULL DEFAULT 0,                                                -- CFirstClassObject<CPrstDomainGroup>
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                     -- CFirstClassObject<CPrstDomainGroup>
    "SECURED_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_secured_object" ("PK"), -- CPersistentSecuredObject<CPrstDomainGroup>
    "SECURED_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                     -- CPersistentSecuredObject<CPrstDomainGroup>: class of SECURED_REF
    "DOM_MEMBERS" INTEGER LONG NOT NULL DEFAULT 0,                                        -- CPrstDomainGroup: key of one link row
    "DOM_MEMBERS_SC" TEXT STRING NOT NULL DEFAULT ''                                      -- CPrstDomainGroup: condition of DOM_MEMBERS
);
CREATE INDEX "hlx_domain_groups_NAME" ON "hlx_domain_groups" ("NAME");
CREATE INDEX "hlx_domain_groups_OID" ON "hlx_domain_groups" ("OID");
CREATE INDEX "hlx_domain_groups_SECURED_REF" ON "hlx_domain_groups" ("SECURED_REF");

-- hlx_access_control: device access-control entries: an account's access id and a domain id.
CREATE TABLE "hlx_access_control" (
    "PK" INTEGER PRIMARY KEY,                         -- kestrel_sqlite, from SCHEMA_GENERATORS
    "DOMAIN_ID" INTEGER DOMAIN_ID NOT NULL DEFAULT 0, -- CPrstDeviceAccessControl
    "ACCESS_ID" INTEGER ACCESS_ID NOT NULL DEFAULT 0, -- CPrstDeviceAccessControl
    "OID" INTEGER LONG NOT NULL DEFAULT 0,            -- CPrstDeviceAccessControl
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0  -- CPrstDeviceAccessControl
);
CREATE INDEX "hlx_access_control_OID" ON "hlx_access_control" ("OID");

-- hlx_user_access_control: user access-control entries: a user's access id and a role's domain id.
CREATE TABLE "hlx_user_access_control" (
    "PK" INTEGER PRIMARY KEY,                         -- kestrel_sqlite, from SCHEMA_GENERATORS
    "DOMAIN_ID" INTEGER DOMAIN_ID NOT NULL DEFAULT 0, -- CPrstUserAccessControl
    "ACCESS_ID" INTEGER ACCESS_ID NOT NULL DEFAULT 0, -- CPrstUserAccessControl
    "OID" INTEGER LONG NOT NULL DEFAULT 0,            -- CPrstUserAccessControl
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0  -- CPrstUserAccessControl
);
CREATE INDEX "hlx_user_access_control_OID" ON "hlx_user_access_control" ("OID");

-- hlx_keyvalues: key-value records.
CREATE TABLE "hlx_keyvalues" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "KCLASS" TEXT STRING NOT NULL DEFAULT '',                                             -- CPrstKeyValue
    "SUBCLASS" TEXT STRING NOT NULL DEFAULT '',                                           -- CPrstKeyValue
    "KKEY" TEXT STRING NOT NULL DEFAULT '',                                               -- CPrstKeyValue
    "KVALUE" TEXT STRING NOT NULL DEFAULT '',                                             -- CPrstKeyValue
    "ENABLED" INTEGER BOOL NOT NULL DEFAULT 0,                                            -- CPrstKeyValue
    "OID" INTEGER LONG NOT NULL DEFAULT 0,                                                -- CFirstClassObject<CPrstKeyValue>
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                     -- CFirstClassObject<CPrstKeyValue>
    "SECURED_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_secured_object" ("PK"), -- CPersistentSecuredObject<CPrstKeyValue>
    "SECURED_REF_CL" TEXT STRING NOT NULL DEFAULT ''                                      -- CPersistentSecuredObject<CPrstKeyValue>: class of SECURED_REF
);
CREATE INDEX "hlx_keyvalues_OID" ON "hlx_keyvalues" ("OID");
CREATE INDEX "hlx_keyvalues_SECURED_REF" ON "hlx_keyvalues" ("SECURED_REF");

-- hlx_sample: sample records.
CREATE TABLE "hlx_sample" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "VERSION" INTEGER LONG NOT NULL DEFAULT 0,                                            -- CPrstSample
    "RAWDATA" BLOB BINARY_BLOB NOT NULL DEFAULT X'',                                      -- CPrstSample
    "OID" INTEGER LONG NOT NULL DEFAULT 0,                                                -- CFirstClassObject<CPrstSample>
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                     -- CFirstClassObject<CPrstSample>
    "SECURED_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_secured_object" ("PK"), -- CPersistentSecuredObject<CPrstSample>
    "SECURED_REF_CL" TEXT STRING NOT NULL DEFAULT ''                                      -- CPersistentSecuredObject<CPrstSample>: class of SECURED_REF
);
CREATE INDEX "hlx_sample_OID" ON "hlx_sample" ("OID");
CREATE INDEX "hlx_sample_SECURED_REF" ON "hlx_sample" ("SECURED_REF");

-- hlx_sql_query: stored SQL queries.
CREATE TABLE "hlx_sql_query" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "NAME" TEXT STRING NOT NULL DEFAULT '',                                               -- CPrstSQLQuery
    "DESCRIPTION" TEXT STRING NOT NULL DEFAULT '',                                        -- CPrstSQLQuery
    "WHERE_CLAUSE" TEXT STRING NOT NULL DEFAULT '',                                       -- CPrstSQLQuery
    "OID" INTEGER LONG NOT NULL DEFAULT 0,                                                -- CFirstClassObject<CPrstSQLQuery>
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                     -- CFirstClassObject<CPrstSQLQuery>
    "TAG" TEXT STRING NOT NULL DEFAULT '',                                                -- CPrstSQLQuery
    "SECURED_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_secured_object" ("PK"), -- CPersistentSecuredObject<CPrstSQLQuery>
    "SECURED_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                     -- CPersistentSecuredObject<CPrstSQLQuery>: class of SECURED_REF
    "QUERY_ARGS" INTEGER LONG NOT NULL DEFAULT 0,                                         -- CPrstSQLQuery: key of one link row
    "QUERY_ARGS_SC" TEXT STRING NOT NULL DEFAULT '',                                      -- CPrstSQLQuery: condition of QUERY_ARGS
    "TARGET_CLASSES" INTEGER LONG NOT NULL DEFAULT 0,                                     -- CPrstSQLQuery: key of one link row
    "TARGET_CLASSES_SC" TEXT STRING NOT NULL DEFAULT '',                                  -- CPrstSQLQuery: condition of TARGET_CLASSES
    "QUERY_GROUPS" INTEGER LONG NOT NULL DEFAULT 0,                                       -- CPrstSQLQuery: key of one link row
    "QUERY_GROUPS_SC" TEXT STRING NOT NULL DEFAULT ''                                     -- CPrstSQLQuery: condition of QUERY_GROUPS
);
CREATE INDEX "hlx_sql_query_NAME" ON "hlx_sql_query" ("NAME");
CREATE INDEX "hlx_sql_query_OID" ON "hlx_sql_query" ("OID");
CREATE INDEX "hlx_sql_query_SECURED_REF" ON "hlx_sql_query" ("SECURED_REF");

-- hlx_sql_arg: the arguments of stored SQL queries.
CREATE TABLE "hlx_sql_arg" (
    "PK" INTEGER PRIMARY KEY,                   -- kestrel_sqlite, from SCHEMA_GENERATORS
    "NAME" TEXT STRING NOT NULL DEFAULT '',     -- CPrstSQLArg
    "ARG_TYPE" TEXT STRING NOT NULL DEFAULT ''  -- CPrstSQLArg
);
CREATE INDEX "hlx_sql_arg_NAME" ON "hlx_sql_arg" ("NAME");

-- hlx_sql_arg_links: rows of CPrstLinkByName<CPrstSQLQuery,CPrstSQLArg>.
CREATE TABLE "hlx_sql_arg_links" (
    "PK" INTEGER PRIMARY KEY,                                                         -- kestrel_sqlite, from SCHEMA_GENERATORS
    "SRC_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_sql_query" ("PK"), -- CPrstLink2Many
    "SRC_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                -- CPrstLink2Many: class of SRC_ATTR_REF
    "DEST_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_sql_arg" ("PK"),  -- CPrstLink2Many
    "DEST_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                               -- CPrstLink2Many: class of DEST_ATTR_REF
    "SRC_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                  -- CPrstLink2Many
    "DEST_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                 -- CPrstLink2Many
    "DEST_SEQ_KEY" INTEGER ULONG NOT NULL DEFAULT 0,                                  -- CPrstLink2Many
    "DEST_NAME_KEY" TEXT STRING NOT NULL DEFAULT ''                                   -- CPrstLink2Many
);
CREATE INDEX "hlx_sql_arg_links_SRC_ATTR_REF" ON "hlx_sql_arg_links" ("SRC_ATTR_REF");
CREATE INDEX "hlx_sql_arg_links_DEST_ATTR_REF" ON "hlx_sql_arg_links" ("DEST_ATTR_REF");

-- hlx_sql_target: the target classes of stored SQL queries.
CREATE TABLE "hlx_sql_target" (
    "PK" INTEGER PRIMARY KEY,               -- kestrel_sqlite, from SCHEMA_GENERATORS
    "NAME" TEXT STRING NOT NULL DEFAULT ''  -- CPrstSQLTarget
);
CREATE INDEX "hlx_sql_target_NAME" ON "hlx_sql_target" ("NAME");

-- hlx_sql_target_links: rows of CPrstLink2Many<CPrstSQLQuery,CPrstSQLTarget>.
CREATE TABLE "hlx_sql_target_links" (
    "PK" INTEGER PRIMARY KEY,                                                           -- kestrel_sqlite, from SCHEMA_GENERATORS
    "SRC_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_sql_query" ("PK"),   -- CPrstLink2Many
    "SRC_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                  -- CPrstLink2Many: class of SRC_ATTR_REF
    "DEST_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_sql_target" ("PK"), -- CPrstLink2Many
    "DEST_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                 -- CPrstLink2Many: class of DEST_ATTR_REF
    "SRC_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                    -- CPrstLink2Many
    "DEST_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                   -- CPrstLink2Many
    "DEST_SEQ_KEY" INTEGER ULONG NOT NULL DEFAULT 0,                                    -- CPrstLink2Many
    "DEST_NAME_KEY" TEXT STRING NOT NULL DEFAULT ''                                     -- CPrstLink2Many
);
CREATE INDEX "hlx_sql_target_links_SRC_ATTR_REF" ON "hlx_sql_target_links" ("SRC_ATTR_REF");
CREATE INDEX "hlx_sql_target_links_DEST_ATTR_REF" ON "hlx_sql_target_links" ("DEST_ATTR_REF");

-- hlx_query_grp_links: rows of CPrstBiLink2OrderedMany<CPrstSQLQueryGroup,CPrstSQLQuery>; the row's
-- ends are stored in BI_SRC_REF and BI_DEST_REF, and SRC_ATTR_REF and DEST_ATTR_REF stay empty.
CREATE TABLE "hlx_query_grp_links" (
    "PK" INTEGER PRIMARY KEY,                                                            -- kestrel_sqlite, from SCHEMA_GENERATORS
    "SRC_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_query_groups" ("PK"), -- CPrstLink2Many
    "SRC_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                   -- CPrstLink2Many: class of SRC_ATTR_REF
    "DEST_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_sql_query" ("PK"),   -- CPrstLink2Many
    "DEST_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                  -- CPrstLink2Many: class of DEST_ATTR_REF
    "SRC_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                     -- CPrstLink2Many
    "DEST_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                    -- CPrstLink2Many
    "DEST_SEQ_KEY" INTEGER ULONG NOT NULL DEFAULT 0,                                     -- CPrstLink2Many
    "DEST_NAME_KEY" TEXT STRING NOT NULL DEFAULT '',                                     -- CPrstLink2Many
    "BI_SRC_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_query_groups" ("PK"),   -- CPrstBiLinkMany2Many
    "BI_SRC_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                     -- CPrstBiLinkMany2Many: class of BI_SRC_REF
    "BI_DEST_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_sql_query" ("PK"),     -- CPrstBiLinkMany2Many
    "BI_DEST_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                    -- CPrstBiLinkMany2Many: class of BI_DEST_REF
    "DEST_EXT_SEQ_KEY" INTEGER ULONG NOT NULL DEFAULT 0                                  -- CPrstBiLink2OrderedMany
);
CREATE INDEX "hlx_query_grp_links_SRC_ATTR_REF" ON "hlx_query_grp_links" ("SRC_ATTR_REF");
CREATE INDEX "hlx_query_grp_links_DEST_ATTR_REF" ON "hlx_query_grp_links" ("DEST_ATTR_REF");
CREATE INDEX "hlx_query_grp_links_BI_SRC_REF" ON "hlx_query_grp_links" ("BI_SRC_REF");
CREATE INDEX "hlx_query_grp_links_BI_DEST_REF" ON "hlx_query_grp_links" ("BI_DEST_REF");

-- hlx_query_groups: groups of stored SQL queries.
CREATE TABLE "hlx_query_groups" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "NAME" TEXT STRING NOT NULL DEFAULT '',                                               -- CPrstSQLQueryGroup
    "DESCRIPTION" TEXT STRING NOT NULL DEFAULT '',                                        -- CPrstSQLQueryGroup
    "OID" INTEGER LONG NOT NULL DEFAULT 0,                                                -- CFirstClassObject<CPrstSQLQueryGroup>
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                     -- CFirstClassObject<CPrstSQLQueryGroup>
    "SECURED_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_secured_object" ("PK"), -- CPersistentSecuredObject<CPrstSQLQueryGroup>
    "SECURED_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                     -- CPersistentSecuredObject<CPrstSQLQueryGroup>: class of SECURED_REF
    "QUERY_MEMBERS" INTEGER LONG NOT NULL DEFAULT 0,                                      -- CPrstSQLQueryGroup: key of one link row
    "QUERY_MEMBERS_SC" TEXT STRING NOT NULL DEFAULT ''                                    -- CPrstSQLQueryGroup: condition of QUERY_MEMBERS
);
CREATE INDEX "hlx_query_groups_NAME" ON "hlx_query_groups" ("NAME");
CREATE INDEX "hlx_query_groups_OID" ON "hlx_query_groups" ("OID");
CREATE INDEX "hlx_query_groups_SECURED_REF" ON "hlx_query_groups" ("SECURED_REF");

-- hlx_snmp_query: SNMP query definitions.
CREATE TABLE "hlx_snmp_query" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "NAME" TEXT STRING NOT NULL DEFAULT '',                                               -- CPrstSNMPQuery
    "DESCRIPTION" TEXT STRING NOT NULL DEFAULT '',                                        -- CPrstSNMPQuery
    "OID" INTEGER LONG NOT NULL DEFAULT 0,                                                -- CFirstClassObject<CPrstSNMPQuery>
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                     -- CFirstClassObject<CPrstSNMPQuery>
    "PREFIX_NAME" TEXT STRING NOT NULL DEFAULT '',                                        -- CPrstSNMPQuery
    "OBJECT_NAME" TEXT STRING NOT NULL DEFAULT '',                                        -- CPrstSNMPQuery
    "SECURED_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_secured_object" ("PK"), -- CPersistentSecuredObject<CPrstSNMPQuery>
    "SECURED_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                     -- CPersistentSecuredObject<CPrstSNMPQuery>: class of SECURED_REF
    "GROUP_MEMBERS" INTEGER LONG NOT NULL DEFAULT 0,                                      -- CPrstSNMPQuery: key of one link row
    "GROUP_MEMBERS_SC" TEXT STRING NOT NULL DEFAULT ''                                    -- CPrstSNMPQuery: condition of GROUP_MEMBERS
);
CREATE INDEX "hlx_snmp_query_NAME" ON "hlx_snmp_query" ("NAME");
CREATE INDEX "hlx_snmp_query_OID" ON "hlx_snmp_query" ("OID");
CREATE INDEX "hlx_snmp_query_SECURED_REF" ON "hlx_snmp_query" ("SECURED_REF");

-- hlx_snmp_grp_links: rows of CPrstBiLink2OrderedMany<CPrstSNMPQueryGroup,CPrstSNMPQuery>; the
-- row's ends are stored in BI_SRC_REF and BI_DEST_REF, and SRC_ATTR_REF and DEST_ATTR_REF stay
-- empty.
CREATE TABLE "hlx_snmp_grp_links" (
    "PK" INTEGER PRIMARY KEY,                                                           -- kestrel_sqlite, from SCHEMA_GENERATORS
    "SRC_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_snmp_groups" ("PK"), -- CPrstLink2Many
    "SRC_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                  -- CPrstLink2Many: class of SRC_ATTR_REF
    "DEST_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_snmp_query" ("PK"), -- CPrstLink2Many
    "DEST_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                 -- CPrstLink2Many: class of DEST_ATTR_REF
    "SRC_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                    -- CPrstLink2Many
    "DEST_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                   -- CPrstLink2Many
    "DEST_SEQ_KEY" INTEGER ULONG NOT NULL DEFAULT 0,                                    -- CPrstLink2Many
    "DEST_NAME_KEY" TEXT STRING NOT NULL DEFAULT '',                                    -- CPrstLink2Many
    "BI_SRC_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_snmp_groups" ("PK"),   -- CPrstBiLinkMany2Many
    "BI_SRC_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                    -- CPrstBiLinkMany2Many: class of BI_SRC_REF
    "BI_DEST_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_snmp_query" ("PK"),   -- CPrstBiLinkMany2Many
    "BI_DEST_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                   -- CPrstBiLinkMany2Many: class of BI_DEST_REF
    "DEST_EXT_SEQ_KEY" INTEGER ULONG NOT NULL DEFAULT 0                                 -- CPrstBiLink2OrderedMany
);
CREATE INDEX "hlx_snmp_grp_links_SRC_ATTR_REF" ON "hlx_snmp_grp_links" ("SRC_ATTR_REF");
CREATE INDEX "hlx_snmp_grp_links_DEST_ATTR_REF" ON "hlx_snmp_grp_links" ("DEST_ATTR_REF");
CREATE INDEX "hlx_snmp_grp_links_BI_SRC_REF" ON "hlx_snmp_grp_links" ("BI_SRC_REF");
CREATE INDEX "hlx_snmp_grp_links_BI_DEST_REF" ON "hlx_snmp_grp_links" ("BI_DEST_REF");

-- hlx_snmp_groups: groups of SNMP query definitions.
CREATE TABLE "hlx_snmp_groups" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "NAME" TEXT STRING NOT NULL DEFAULT '',                                               -- CPrstSNMPQueryGroup
    "DESCRIPTION" TEXT STRING NOT NULL DEFAULT '',                                        -- CPrstSNMPQueryGroup
    "OID" INTEGER LONG NOT NULL DEFAULT 0,                                                -- CFirstClassObject<CPrstSNMPQueryGroup>
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                     -- CFirstClassObject<CPrstSNMPQueryGroup>
    "SECURED_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_secured_object" ("PK"), -- CPersistentSecuredObject<CPrstSNMPQueryGroup>
    "SECURED_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                     -- CPersistentSecuredObject<CPrstSNMPQueryGroup>: class of SECURED_REF
    "QUERY_MEMBERS" INTEGER LONG NOT NULL DEFAULT 0,                                      -- CPrstSNMPQueryGroup: key of one link row
    "QUERY_MEMBERS_SC" TEXT STRING NOT NULL DEFAULT ''                                    -- CPrstSNMPQueryGroup: condition of QUERY_MEMBERS
);
CREATE INDEX "hlx_snmp_groups_NAME" ON "hlx_snmp_groups" ("NAME");
CREATE INDEX "hlx_snmp_groups_OID" ON "hlx_snmp_groups" ("OID");
CREATE INDEX "hlx_snmp_groups_SECURED_REF" ON "hlx_snmp_groups" ("SECURED_REF");

-- hlx_capability: capabilities: the rights that one role grants on one target class.
CREATE TABLE "hlx_capability" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "TARGET_CLASS" TEXT STRING NOT NULL DEFAULT '',                                       -- CPrstCapability
    "DESCRIPTION" TEXT STRING NOT NULL DEFAULT '',                                        -- CPrstCapability
    "RIGHTS" INTEGER ACCESS_RIGHTS NOT NULL DEFAULT 0,                                    -- CPrstCapability
    "ROLE_ID" INTEGER DOMAIN_ID NOT NULL DEFAULT 0,                                       -- CPrstCapability
    "OID" INTEGER LONG NOT NULL DEFAULT 0,                                                -- CFirstClassObject<CPrstCapability>
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                     -- CFirstClassObject<CPrstCapability>
    "SECURED_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_secured_object" ("PK"), -- CPersistentSecuredObject<CPrstCapability>
    "SECURED_REF_CL" TEXT STRING NOT NULL DEFAULT ''                                      -- CPersistentSecuredObject<CPrstCapability>: class of SECURED_REF
);
CREATE INDEX "hlx_capability_OID" ON "hlx_capability" ("OID");
CREATE INDEX "hlx_capability_SECURED_REF" ON "hlx_capability" ("SECURED_REF");

-- hlx_roles: user roles; name and description live in the role's own domain.
CREATE TABLE "hlx_roles" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "OID" INTEGER LONG NOT NULL DEFAULT 0,                                                -- CFirstClassObject<CPrstRole>
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                     -- CFirstClassObject<CPrstRole>
    "SECURED_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_secured_object" ("PK"), -- CPersistentSecuredObject<CPrstRole>
    "SECURED_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                     -- CPersistentSecuredObject<CPrstRole>: class of SECURED_REF
    "CAPABILITIES" INTEGER LONG NOT NULL DEFAULT 0,                                       -- CPrstRole: key of one link row
    "CAPABILITIES_SC" TEXT STRING NOT NULL DEFAULT '',                                    -- CPrstRole: condition of CAPABILITIES
    "DOMAIN_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_domains" ("PK"),         -- CPrstRole
    "DOMAIN_REF_CL" TEXT STRING NOT NULL DEFAULT ''                                       -- CPrstRole: class of DOMAIN_REF
);
CREATE INDEX "hlx_roles_OID" ON "hlx_roles" ("OID");
CREATE INDEX "hlx_roles_SECURED_REF" ON "hlx_roles" ("SECURED_REF");
CREATE INDEX "hlx_roles_DOMAIN_REF" ON "hlx_roles" ("DOMAIN_REF");

-- hlx_role_links: rows of CPrstLinkByName<CPrstRole,CPrstCapability>.
CREATE TABLE "hlx_role_links" (
    "PK" INTEGER PRIMARY KEY,                                                           -- kestrel_sqlite, from SCHEMA_GENERATORS
    "SRC_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_roles" ("PK"),       -- CPrstLink2Many
    "SRC_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                  -- CPrstLink2Many: class of SRC_ATTR_REF
    "DEST_ATTR_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_capability" ("PK"), -- CPrstLink2Many
    "DEST_ATTR_REF_CL" TEXT STRING NOT NULL DEFAULT '',                                 -- CPrstLink2Many: class of DEST_ATTR_REF
    "SRC_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                    -- CPrstLink2Many
    "DEST_ATTR_NAME" TEXT STRING NOT NULL DEFAULT '',                                   -- CPrstLink2Many
    "DEST_SEQ_KEY" INTEGER ULONG NOT NULL DEFAULT 0,                                    -- CPrstLink2Many
    "DEST_NAME_KEY" TEXT STRING NOT NULL DEFAULT ''                                     -- CPrstLink2Many
);
CREATE INDEX "hlx_role_links_SRC_ATTR_REF" ON "hlx_role_links" ("SRC_ATTR_REF");
CREATE INDEX "hlx_role_links_DEST_ATTR_REF" ON "hlx_role_links" ("DEST_ATTR_REF");

-- tftp_policy: TFTP policies.
CREATE TABLE "tftp_policy" (
    "PK" INTEGER PRIMARY KEY,                                                             -- kestrel_sqlite, from SCHEMA_GENERATORS
    "NAME" TEXT STRING NOT NULL DEFAULT '',                                               -- CPrstTFTPPolicy
    "DESCRIPTION" TEXT STRING NOT NULL DEFAULT '',                                        -- CPrstTFTPPolicy
    "ENABLED" INTEGER BOOL NOT NULL DEFAULT 0,                                            -- CPrstTFTPPolicy
    "DATA" TEXT STRING NOT NULL DEFAULT '',                                               -- CPrstTFTPPolicy
    "OID" INTEGER LONG NOT NULL DEFAULT 0,                                                -- CFirstClassObject<CPrstTFTPPolicy>
    "MOD_TIME" INTEGER TIME_STAMP NOT NULL DEFAULT 0,                                     -- CFirstClassObject<CPrstTFTPPolicy>
    "SECURED_REF" INTEGER LONG NOT NULL DEFAULT 0 REFERENCES "hlx_secured_object" ("PK"), -- CPersistentSecuredObject<CPrstTFTPPolicy>
    "SECURED_REF_CL" TEXT STRING NOT NULL DEFAULT ''                                      -- CPersistentSecuredObject<CPrstTFTPPolicy>: class of SECURED_REF
);
CREATE INDEX "tftp_policy_NAME" ON "tftp_policy" ("NAME");
CREATE INDEX "tftp_policy_OID" ON "tftp_policy" ("OID");
CREATE INDEX "tftp_policy_SECURED_REF" ON "tftp_policy" ("SECURED_REF");

-- hlx_address: IP addresses of rows of other tables.
CREATE TABLE "hlx_address" (
    "PK" INTEGER PRIMARY KEY,                          -- kestrel_sqlite, from SCHEMA_GENERATORS
    "ADDR" TEXT IP_ADDRESS NOT NULL DEFAULT '0.0.0.0', -- CPrstIPAddress
    "SRC_PK" INTEGER LONG NOT NULL DEFAULT 0,          -- CPrstIPAddress
    "SRC_TABLE" TEXT STRING NOT NULL DEFAULT ''        -- CPrstIPAddress
);

-- One generator row per table, none issued yet.
INSERT INTO "SCHEMA_GENERATORS" ("TABLE_NAME") VALUES
    ('hlx_domain_id'),
    ('hlx_domain_mships'),
    ('hlx_secured_object'),
    ('hlx_domain_mships_links'),
    ('hlx_accounts'),
    ('hlx_user_accounts'),
    ('hlx_domains'),
    ('hlx_domain_name_id'),
    ('hlx_bi_domgrp_links'),
    ('hlx_domain_groups'),
    ('hlx_access_control'),
    ('hlx_user_access_control'),
    ('hlx_keyvalues'),
    ('hlx_sample'),
    ('hlx_sql_query'),
    ('hlx_sql_arg'),
    ('hlx_sql_arg_links'),
    ('hlx_sql_target'),
    ('hlx_sql_target_links'),
    ('hlx_query_grp_links'),
    ('hlx_query_groups'),
    ('hlx_snmp_query'),
    ('hlx_snmp_grp_links'),
    ('hlx_snmp_groups'),
    ('hlx_capability'),
    ('hlx_roles'),
    ('hlx_role_links'),
    ('tftp_policy'),
    ('hlx_address');
