/*
 * Checks the registry of configuration keys together with the readers that parse and bound their
 * values. The registry extends a base set with keys of its own, and help texts, type words,
 * validation and boolean warnings are all asked of it by key name. The readers come from the same
 * registry object, so several tests walk one side and look the key up on the other to catch the
 * two drifting apart. The last test goes beyond single values to a rule that ties several keys
 * together.
 */
#include "extended/CConfigReaders.h"
#include "standard/CException.h"
#include "tftp_server/CTFTPConfigNames.h"

#include <gtest/gtest.h>

// The totals pin both sides: 75 keys less the 26 added leaves 49 that the base also knows, and
// those must keep the base's help text word for word. A new key therefore means changing the
// counts here as well.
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
    // The accessor's string and the registry's help are both held against a literal, so a key
    // renamed in one place does not pass because the other followed it.
    for (const auto& c : cases) {
        EXPECT_EQ(c.key, c.name);
        EXPECT_EQ(names.help(c.name), c.help);
    }
    // The type word is what stands before the dash in the help text. This key's text reads
    // "boolean/expression- Whether", so the word must end at the dash even with no space before
    // it.
    EXPECT_EQ(names.type(CTFTPConfigNames::tftpOverwriteAllow()), "boolean/expression");
}

TEST(CTFTPConfigNames, KnowsTheSchemaVersionOfTheService) {
    const CTFTPConfigNames names;
    // The call goes through a reference to the base, because code that knows just the base type
    // must get this service's number too.
    const hlx::CConfigNames& asBase = names;
    EXPECT_EQ(asBase.dbValueDefaultSchemaVersionNumber(), 23);
}

TEST(CTFTPConfigNames, ValidatesEngineKeys) {
    const CTFTPConfigNames names;
    hlx::CStringMap configuration;
    configuration.set(CTFTPConfigNames::tftpTimeout(), "3s");
    configuration.set(CTFTPConfigNames::systemIndex(), "0");
    EXPECT_NO_THROW(names.validate(configuration));
    // Key names are case-sensitive: beside two good keys, the capital T alone makes the whole
    // configuration fail.
    configuration.set("tftp.Timeout", "3s");
    EXPECT_THROW(names.validate(configuration), hlx::CException);
}

// The type of the key decides: a bracketed rule passes for tftp.access.allow but draws a warning
// for tftp.massage_filenames, which takes a plain boolean. "yes" is neither a boolean nor a rule,
// so it is warned about even where rules are allowed, and tftp.virtual_root is no boolean key at
// all. The warnings come in key order, massage before overwrite, although the keys were set the
// other way round.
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
    const hlx::CConfigReaders& readers = names.readers();
    for (const auto& entry : readers.table())
        EXPECT_TRUE(names.exists(entry.first)) << entry.first;
    for (const auto& entry : names.helpTexts()) {
        const std::string word = names.type(entry.first);
        const hlx::CConfigReader* reader = readers.find(entry.first);
        if (word == "bool" || word == "boolean") {
            ASSERT_NE(reader, nullptr) << entry.first;
            EXPECT_EQ(reader->kind, hlx::CConfigReader::boolean) << entry.first;
        } else if (word == "boolean/expression") {
            ASSERT_NE(reader, nullptr) << entry.first;
            EXPECT_EQ(reader->kind, hlx::CConfigReader::booleanRule) << entry.first;
        } else {
            continue;
        }
        // The values mix plain booleans, other spellings, bracketed rules with and without outer
        // blanks, an unclosed bracket and an empty value. What is asserted is agreement, not a
        // verdict: no warning must go with an accepted check, and a warning with a refused one.
        for (const char* value : {"true", "False", "yes", "1", "[true]", " [1] ", "[x", ""}) {
            hlx::CStringMap settings;
            settings.set(entry.first, value);
            hlx::CMessage reason;
            EXPECT_EQ(names.booleanWarnings(settings).empty(),
                      readers.check(entry.first, value, hlx::CConfigCheckContext(), reason))
                << entry.first << "=" << value;
        }
    }
}

// The engine's keys keep the widths they have always been read with; a time-out of 0 is none.
TEST(CTFTPConfigNames, TheEnginesReadersKeepTheirWidthsAndBounds) {
    const CTFTPConfigNames names;
    const hlx::CConfigReaders& readers = names.readers();
    // The bounds are held as signed 64-bit numbers because no 32-bit type spans both -2147483648
    // and 4294967295. They show the width of each value: 16 bits for ports, signed 32 bits for
    // tftp.max_connections, unsigned 32 bits for block sizes and time-outs.
    const struct {
        const char* key;
        hlx::CConfigReader::kind_t kind;
        int64_t lowest;
        int64_t highest;
    } cases[] = {
        {"tftp.engine.port", hlx::CConfigReader::number, 0, 65535},
        {"tftp.transfer_port", hlx::CConfigReader::number, 0, 65535},
        {"tftp.max_retransmits", hlx::CConfigReader::number, 0, 4294967295},
        {"tftp.min_blocksize", hlx::CConfigReader::number, 0, 4294967295},
        {"tftp.max_blocksize", hlx::CConfigReader::number, 0, 4294967295},
        {"tftp.max_connections", hlx::CConfigReader::number, -2147483648, 2147483647},
        {"system.limits.max_open_files", hlx::CConfigReader::number, 1, 2147483647},
        {"tftp.timeout", hlx::CConfigReader::duration, 1, 4294967295},
        {"tftp.min_timeout", hlx::CConfigReader::duration, 1, 4294967295},
        {"tftp.max_timeout", hlx::CConfigReader::duration, 1, 4294967295},
    };
    for (const auto& c : cases) {
        const hlx::CConfigReader* reader = readers.find(c.key);
        ASSERT_NE(reader, nullptr) << c.key;
        EXPECT_EQ(reader->kind, c.kind) << c.key;
        EXPECT_EQ(reader->lowest, c.lowest) << c.key;
        EXPECT_EQ(reader->highest, c.highest) << c.key;
    }
    // Zero lies under the lowest bound of 1, so the reader gives back the fallback passed as the
    // third argument, here 7.
    EXPECT_EQ(readers.duration("tftp.timeout", "0ms", 7), 7u);
    EXPECT_EQ(readers.find("tftp.engine.listen_on")->kind, hlx::CConfigReader::endpoints);
    // The two endpoint lists differ in one flag: the engine's list may hold names to resolve, the
    // console's may not.
    EXPECT_TRUE(readers.find("tftp.engine.listen_on")->resolveNames);
    EXPECT_FALSE(readers.find("rconsole.listen_on")->resolveNames);
}

// The transfer socket and the request sockets share a port only when it is 69, where the front end
// stays closed; the check runs when a request gives one of the three keys, on the settings as the
// request leaves them.
TEST(CTFTPConfigNames, TheTransferPortIsNoRequestPortButSixtyNine) {
    const CTFTPConfigNames names;
    const struct {
        const char* settings;
        const char* given;
        bool holds;
    } cases[] = {
        {"tftp.transfer_port=6969\ntftp.engine.port=6969", "tftp.transfer_port", false},
        {"tftp.transfer_port=6969\ntftp.engine.port=6969", "tftp.engine.port", false},
        {"tftp.transfer_port=69", "tftp.transfer_port", true},
        {"tftp.transfer_port=69\ntftp.engine.port=69", "tftp.engine.port", true},
        {"tftp.transfer_port=0\ntftp.engine.port=0", "tftp.transfer_port", true},
        {"tftp.transfer_port=7000\ntftp.engine.listen_on=127.0.0.1:7000", "tftp.engine.listen_on", false},
        {"tftp.transfer_port=7000\ntftp.engine.port=7000\ntftp.engine.listen_on=127.0.0.1:7001,[::1]:7002",
         "tftp.transfer_port", true},
        {"tftp.transfer_port=7000\ntftp.engine.port=7000\ntftp.engine.listen_on=127.0.0.1:7001,[::1]",
         "tftp.transfer_port", false},
        {"tftp.transfer_port=7000\ntftp.engine.port=7000", "tftp.timeout", true},
    };
    for (const auto& c : cases) {
        const hlx::CStringMap settings{std::string(c.settings)};
        std::string key;
        hlx::CMessage reason;
        // The predicate tells the check which keys the request gives, while the settings hold the
        // full result, including keys the request did not touch.
        const bool holds = names.readers().checkRelations(
            settings, [&c](const std::string& given) { return given == c.given; }, key, reason);
        EXPECT_EQ(holds, c.holds) << c.settings;
        if (!holds) {
            // The refusal names the key the request gave. The first two cases have the same
            // settings and differ in the given key alone, so the reported key must follow it.
            EXPECT_EQ(key, c.given) << c.settings;
            EXPECT_NE(reason.formatted().find("only port 69 may be both"), std::string::npos) << reason.formatted();
        }
    }
}
