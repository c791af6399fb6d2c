#include "extended/CConfigReaders.h"
#include "standard/CException.h"
#include "tftp_server/CTFTPConfigNames.h"

#include <gtest/gtest.h>

TEST(CTFTPConfigNames, AddsTheEngineKeysToTheFrameworkKeys) {
    const CTFTPConfigNames names;
    const hlx::CConfigNames base;
    EXPECT_EQ(names.helpTexts().size(), 75u);
    size_t added = 0;
    for (const auto& entry : names.helpTexts()) {
        if (!base.exists(entry.first))
            ++added;
        else
            EXPECT_EQ(entry.second, base.help(entry.first));
    }
    EXPECT_EQ(added, 26u);

    const struct {
        const std::string& key;
        const char* name;
        const char* help;
    } cases[] = {
        {CTFTPConfigNames::tftpMaxRetransmits(), "tftp.max_retransmits",
         "int - The maximum number of retransmits before aborting a transfer."},
        {CTFTPConfigNames::tftpOverwriteAllow(), "tftp.overwrite.allow",
         "boolean/expression- Whether or not an upload may overwite an existing file."},
        {CTFTPConfigNames::tftpAccessAllow(), "tftp.access.allow",
         "boolean/expression - Whether or not a given client is allowed access to this service."},
        {CTFTPConfigNames::tftpVirtualRoot(), "tftp.virtual_root", "string/expression - The virtual root directory."},
        {CTFTPConfigNames::systemLimitsMaxOpenFiles(), "system.limits.max_open_files",
         "int - The maximum number of files that may be open at one time."},
        {CTFTPConfigNames::tftpAllowTsizeOption(), "tftp.allow_tsize_option",
         "boolean - Whether or not a client is allowed to receive the file size before starting a download."},
        {CTFTPConfigNames::tftpUploadPermissions(), "tftp.upload.permissions",
         "int - The permissions to be set for an uploaded file."},
        {CTFTPConfigNames::tftpEnginePort(), "tftp.engine.port",
         "int - The default daemon port to use if one is not specified."},
        {CTFTPConfigNames::provisionerAccountName(), "provisioner.account.name",
         "string - An expression that produces an account name for use by the provisioner."},
        {CTFTPConfigNames::tftpFdmDbTemplates(), "tftp.fdm.db.templates",
         "string - An alternate directory for locating template files."},
        {CTFTPConfigNames::systemIndex(), "system.index",
         "int - If multiple servers operate as a single unit, this value should be unique per server within the "
         "unit."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.key, c.name);
        EXPECT_EQ(names.help(c.name), c.help);
    }
    EXPECT_EQ(names.type(CTFTPConfigNames::tftpOverwriteAllow()), "boolean/expression");
}

TEST(CTFTPConfigNames, KnowsTheSchemaVersionOfTheService) {
    const CTFTPConfigNames names;
    const hlx::CConfigNames& asBase = names;
    EXPECT_EQ(asBase.dbValueDefaultSchemaVersionNumber(), 23);
}

TEST(CTFTPConfigNames, ValidatesEngineKeys) {
    const CTFTPConfigNames names;
    hlx::CStringMap configuration;
    configuration.set(CTFTPConfigNames::tftpTimeout(), "3s");
    configuration.set(CTFTPConfigNames::systemIndex(), "0");
    EXPECT_NO_THROW(names.validate(configuration));
    configuration.set("tftp.Timeout", "3s");
    EXPECT_THROW(names.validate(configuration), hlx::CException);
}

TEST(CTFTPConfigNames, BooleanWarningsSkipRulesOfKeysThatTakeThem) {
    const CTFTPConfigNames names;
    hlx::CStringMap configuration;
    configuration.set("tftp.access.allow", "[ $IP() == '10.0.0.1' ]");
    configuration.set("tftp.overwrite.allow", "yes");
    configuration.set("tftp.massage_filenames", "[ true ]");
    configuration.set("tftp.allow_tsize_option", "false");
    configuration.set("tftp.virtual_root", "[ '/srv' ]");
    std::vector<std::string> texts;
    for (const hlx::CMessage& warning : names.booleanWarnings(configuration))
        texts.push_back(warning.formatted());
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "The value '[ true ]' of configuration key 'tftp.massage_filenames' is not a boolean (true "
                         "or false).",
                         "The value 'yes' of configuration key 'tftp.overwrite.allow' is not a boolean (true or "
                         "false).",
                     }));
}

// The readers' table spells its keys itself: each must be a key of the registry. Every key whose help
// says it is a boolean has a boolean reader, and the start's warning of a value that is no boolean comes
// exactly where the console's check refuses it.
TEST(CTFTPConfigNames, EveryKeyOfTheReadersTableIsRegisteredAndTheBooleansAgree) {
    const CTFTPConfigNames names;
    for (const auto& entry : hlx::CConfigReaders::table())
        EXPECT_TRUE(names.exists(entry.first)) << entry.first;
    for (const auto& entry : names.helpTexts()) {
        const std::string word = names.type(entry.first);
        const hlx::CConfigReader* reader = hlx::CConfigReaders::find(entry.first);
        if (word == "bool" || word == "boolean") {
            ASSERT_NE(reader, nullptr) << entry.first;
            EXPECT_EQ(reader->kind, hlx::CConfigReader::boolean) << entry.first;
        } else if (word == "boolean/expression") {
            ASSERT_NE(reader, nullptr) << entry.first;
            EXPECT_EQ(reader->kind, hlx::CConfigReader::booleanRule) << entry.first;
        } else {
            continue;
        }
        for (const char* value : {"true", "False", "yes", "1", "[true]", " [1] ", "[x", ""}) {
            hlx::CStringMap settings;
            settings.set(entry.first, value);
            hlx::CMessage reason;
            EXPECT_EQ(names.booleanWarnings(settings).empty(),
                      hlx::CConfigReaders::check(entry.first, value, nullptr, reason))
                << entry.first << "=" << value;
        }
    }
}
