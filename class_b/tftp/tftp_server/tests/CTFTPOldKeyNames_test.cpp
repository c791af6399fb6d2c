/*
 * Checks that a configuration file written with old key names is read as if it used the dotted
 * ones. The fixture registers the name table on a fresh configuration, and each test then writes a
 * file into a temporary directory and reads it back through that configuration. The table itself
 * is compared with a second list spelled out here, and its new names are looked up in the key
 * registry.
 */
#include "extended/CConfig.h"
#include "test_support/hlx_test.h"
#include "tftp_server/CTFTPConfigNames.h"
#include "tftp_server/CTFTPOldKeyNames.h"

#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <utility>

namespace {
// The order counts, since the table is compared with this list index by index. A name added to the
// table needs its pair here at the same position.
const std::pair<const char*, const char*> kExpected[] = {
    {"log_outputs", "system.log.targets"},
    {"logoutput_rsyslog", "system.log.target.rsyslog"},
    {"logoutput_file", "system.log.target.file"},
    {"logoutput_stdout", "system.log.target.stdout"},
    {"logoutput_eventlog", "system.log.target.eventlog"},
    {"logoutput_syslog", "system.log.target.syslog"},
    {"log_facility", "system.log.facility"},
    {"log_levels", "system.log.levels"},
    {"chroot_path", "system.priv.chroot_path"},
    {"set_uid", "system.priv.uid"},
    {"set_gid", "system.priv.gid"},
    {"plugins", "system.plugins"},
    {"shared_server_key", "system.shared_key"},
    {"rconsole_port", "rconsole.port"},
    {"rconsole_listen_on", "rconsole.listen_on"},
    {"rconsole_encryption", "rconsole.encryption"},
    {"password", "rconsole.password"},
    {"private_key_path", "rconsole.private_key_file"},
    {"db_name", "system.db.name"},
    {"db_host_name", "system.db.hostname"},
    {"db_cache_buffers", "system.db.cache_buffers"},
    {"db_page_size", "system.db.page_size"},
    {"db_password", "system.db.password"},
    {"db_username", "system.db.user"},
    {"db_versions", "system.db.versions_path"},
    {"db_nr_of_secondary_files", "system.db.secondary_files.count"},
    {"db_max_secondary_file_size", "system.db.secondary_files.max_size"},
    {"storage_path", "system.storage.path"},
    {"soft_vs_hard_commit_ratio", "system.db.soft_vs_hard_commit_ratio"},
    {"db_statements_file", "system.db.statements.file"},
    {"db_table_groups_file", "system.db.table_groups.file"},
    {"enable_ipv6", "ipv6.enable"},
    {"udp_subscriber_file", "udp_publisher.subscribers.file"},
    {"udp_max_history", "udp_publisher.max_history"},
    {"udp_latency", "udp_publisher.latency"},
    {"daemon_listen_on", "tftp.engine.listen_on"},
    {"daemon_port", "tftp.engine.port"},
    {"max_open_files", "system.limits.max_open_files"},
    {"virtual_root", "tftp.virtual_root"},
    {"enforce_virtual_root", "tftp.virtual_root.enforce"},
    {"transfer_port", "tftp.transfer_port"},
    {"allow_overwrite", "tftp.overwrite.allow"},
    {"allow_access", "tftp.access.allow"},
    {"delete_partial_uploads", "tftp.upload.delete_partial"},
    {"create_upload_paths", "tftp.upload.create_paths"},
    {"timeout", "tftp.timeout"},
    {"min_timeout", "tftp.min_timeout"},
    {"max_timeout", "tftp.max_timeout"},
    {"min_blocksize", "tftp.min_blocksize"},
    {"max_blocksize", "tftp.max_blocksize"},
    {"max_retransmits", "tftp.max_retransmits"},
    {"allow_timeout_option", "tftp.allow_timeout_option"},
    {"allow_blocksize_option", "tftp.allow_blocksize_option"},
    {"allow_tsize_option", "tftp.allow_tsize_option"},
    {"preprocessor", "tftp.preprocessor"},
    {"massage_filenames", "tftp.massage_filenames"},
    {"upload_perms", "tftp.upload.permissions"},
};

class OldKeyNames : public ::testing::Test {
protected:
    // Registration comes before any read, because the old names are translated while a file is
    // read.
    OldKeyNames() : config("1", "1", nullptr) { CTFTPOldKeyNames::registerOn(config); }

    // Every call writes the same file name and returns whether the configuration accepted the
    // text, so a test can read several texts in turn.
    bool read(const std::string& text) { return config.read(dir.write("kestreld.conf", text)); }

    // Declared before the configuration, so the directory is created first and outlives it.
    hlx::test::CTempDir dir;
    hlx::CConfig config;
};
} // namespace

TEST_F(OldKeyNames, EveryOldNameIsReadUnderItsDottedName) {
    // The sizes must match before the loop starts: it indexes the table by the length of the
    // expected list and would run past the end of a shorter table.
    ASSERT_EQ(CTFTPOldKeyNames::size(), std::size(kExpected));
    for (size_t i = 0; i < std::size(kExpected); ++i) {
        EXPECT_STREQ(CTFTPOldKeyNames::begin()[i].oldName, kExpected[i].first) << i;
        EXPECT_STREQ(CTFTPOldKeyNames::begin()[i].newName, kExpected[i].second) << i;
    }
    EXPECT_EQ(config.keyMappings().size(), std::size(kExpected));

    const CTFTPConfigNames names;
    // Every new name is one the registry holds.
    std::set<std::string> unregistered;
    for (const auto& [oldName, newName] : kExpected) {
        ASSERT_TRUE(read(std::string(oldName) + " = value of " + oldName + "\n")) << oldName;
        // One entry after every pass shows that a read replaces what the previous file had set,
        // and that the old name does not stay beside the new one.
        EXPECT_EQ(config.size(), 1u) << oldName;
        EXPECT_EQ(config.get(newName), std::string("value of ") + oldName);
        EXPECT_FALSE(config.exists(oldName)) << oldName;
        if (!names.exists(newName))
            unregistered.insert(newName);
    }
    // Missing names are gathered and compared once, so a failure lists all of them instead of
    // stopping at the first.
    EXPECT_EQ(unregistered, std::set<std::string>{});
}

TEST_F(OldKeyNames, TheOldNameWinsOverTheDottedNameInAnyOrder) {
    // Both files end as the single line tftp.timeout=5: the value 5 of the old name replaces the
    // 3, whether it is read before or after it.
    for (const char* text : {"timeout=5\ntftp.timeout=3\n", "tftp.timeout=3\ntimeout=5\n"}) {
        ASSERT_TRUE(read(text));
        EXPECT_EQ(config.string(), "tftp.timeout=5\n") << text;
    }
}

TEST_F(OldKeyNames, LogOutputsBecomeTargetSettings) {
    ASSERT_TRUE(read("log_outputs=stdout,file\n"
                     "logoutput_rsyslog=10.0.0.1:514\n"
                     "logoutput_file=/var/log/k.log\n"
                     "logoutput_stdout=o\n"
                     "logoutput_eventlog=e\n"
                     "logoutput_syslog=s\n"
                     "upload_perms=0660\n"
                     "my.own.key=kept\n"
                     "virtual_root.enforce=odd\n"));
    // The text comes out sorted by key, not in file order. Names are translated and values are
    // left alone: 0660 keeps its leading zero and "stdout,file" stays one string. A key the table
    // does not know passes through, and the match is on the whole key: virtual_root.enforce merely
    // begins with the old name virtual_root, so it stays as written.
    EXPECT_EQ(config.string(), "my.own.key=kept\n"
                               "system.log.target.eventlog=e\n"
                               "system.log.target.file=/var/log/k.log\n"
                               "system.log.target.rsyslog=10.0.0.1:514\n"
                               "system.log.target.stdout=o\n"
                               "system.log.target.syslog=s\n"
                               "system.log.targets=stdout,file\n"
                               "tftp.upload.permissions=0660\n"
                               "virtual_root.enforce=odd\n");
}
