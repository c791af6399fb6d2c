/*
 * Sends whole "set_properties" requests to a controller that works on a real configuration file,
 * then compares the nak or the note with the settings in memory, the file, the log and a
 * descriptor manager. A fresh update object serves each request, while the controller and its file
 * last for one test, so in a table of accepted requests a row starts from what the rows before it
 * stored. Refused rows leave nothing behind and do not depend on their order. Many expected texts
 * are built from the system's error text or the rule compiler's own reason, not written out.
 */
#include "exp_eval/CExpEval.h"
#include "exp_eval/CExpression.h"
#include "extended/CConfig.h"
#include "extended/CConfigNames.h"
#include "extended/CFileReplacer.h"
#include "kestrel_admin/CTFTPSettingsUpdate.h"
#include "test_support/hlx_test.h"
#include "tftp_interfaces/testing/CFakeFDManager.h"
#include "tftp_base/CTFTPEval.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"
#include "tftp_server/CTFTPConfigNames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The TFTP controller with a real configuration on a file, a real rule evaluator, a few old key names
// and one descriptor manager listed under two schemes.
class CSettingsController : public hlx::test::CFakeTFTPController {
public:
    // The plug-in folder is derived from the configuration file's path, so the file must lie in a
    // folder that exists: create_directory makes only the last part of a path.
    explicit CSettingsController(const std::string& file)
        : m_plugins(std::filesystem::path(file).parent_path().string() + "/plugins"),
          m_settings("4.4", "test", file.c_str()), m_config(&m_settings), m_rules(this),
          m_manager(new hlx::test::CFakeFDManager) {
        std::filesystem::create_directory(m_plugins);
        // One null byte is enough: the check of "system.plugins" is expected to look for a file of
        // this name, and a list naming it beside "nosuch" is refused for "nosuch" alone.
        std::ofstream(m_plugins + "/kestrel_files.so").put('\0');
        evaluatorObject = &m_rules;
        // With these names a test can send a key in its old form and expect the current one:
        // "virtual_root=x" is checked, refused and stored as "tftp.virtual_root".
        for (const auto& alias : {std::pair<const char*, const char*>{"virtual_root", "tftp.virtual_root"},
                                  {"allow_overwrite", "tftp.overwrite.allow"},
                                  {"create_upload_paths", "tftp.upload.create_paths"},
                                  {"password", "rconsole.password"},
                                  {"set_uid", "system.priv.uid"},
                                  {"chroot_path", "system.priv.chroot_path"}})
            m_settings.addKeyMapping(alias.first, alias.second);
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(m_settings.read());
        // Both entries share one object, as in the service's table, where a manager stands under
        // every scheme it serves.
        managers[""] = m_manager;
        managers["file"] = m_manager;
    }

    config_ptr_t config() override { return m_config; }
    hlx::CConfigNames* configNames() override { return &m_names; }
    // Beside the configuration file; it holds the one plug-in "kestrel_files".
    std::string pluginDirectory() override { return m_plugins; }
    hlx::CConfig& settings() { return m_settings; }
    // The cast holds because the constructor fills m_manager with a CFakeFDManager and nothing
    // here replaces it.
    hlx::test::CFakeFDManager& manager() { return static_cast<hlx::test::CFakeFDManager&>(*m_manager.get()); }

private:
    // The service's keys, with the readers the service reads them with.
    CTFTPConfigNames m_names;
    std::string m_plugins;
    hlx::CConfig m_settings;
    config_ptr_t m_config;
    // The service's evaluator, with the rule functions of a request.
    CTFTPEval m_rules;
    CTFTPFDManagerPtr m_manager;
};

class CFailingReplacer : public hlx::CFileReplacer {
protected:
    // Fails the way the system's rename does, with -1 and errno set. The failed-write test expects
    // this same EACCES in the nak and in the log.
    int _rename(const std::string&, const std::string&) override {
        errno = EACCES;
        return -1;
    }
};

// The starting point that the tests count on: six pairs, three of them secrets that the listing
// masks. The order of the pairs matters too, since the failed-write test compares the text form of
// the settings with this one.
const char* const kInitial = "tftp.virtual_root=/srv/tftp\n"
                             "tftp.overwrite.allow=false\n"
                             "system.db.password=dbsecret\n"
                             "system.shared_key=00112233445566778899aabbccddeeff\n"
                             "rconsole.password=AA-BB\n"
                             "tftp.timeout=3\n";

class SettingsUpdate : public ::testing::Test {
protected:
    SettingsUpdate() : m_file(m_folder.write("kestreld.conf", kInitial)), m_controller(m_file) {}

    bool apply(const std::string& request, std::string& refusal) {
        CTFTPSettingsUpdate update(m_controller);
        return update.apply(lines(request), refusal);
    }
    // Cuts the text at its line ends without keeping them; a line end at the very end adds no
    // empty line. For "a\nb\n" the cuts at 1 and 3 give "a" and "b", then at is 4, the size, and
    // the loop stops. Without a last line end substr takes the rest.
    static std::vector<std::string> lines(const std::string& request) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < request.size()) {
            const size_t end = request.find('\n', at);
            out.push_back(request.substr(at, end - at));
            at = end == std::string::npos ? request.size() : end + 1;
        }
        return out;
    }
    // Gives the compiler's own reason for refusing the rule, so that the tables need not repeat
    // its wording. The rule is compiled exactly as given, leading space included. For a rule that
    // compiles the result is the word "compiled", which no refusal should contain.
    std::string reasonOf(const std::string& rule) {
        try {
            hlx::CExpression compiled(&m_rules, rule);
        } catch (hlx::CException& e) {
            return e.reason().formatted();
        }
        return "compiled";
    }
    std::string file() const { return hlx::test::readFile(m_file); }

    // The line, sent beside two good keys, refuses the whole request with the refusal: neither good key
    // is applied, and the file is as it was.
    void expectRequestRefused(const std::string& line, const std::string& refusal) {
        // Taken before the request, because the file may hold more than the initial text when
        // earlier requests of the test were stored.
        const std::string before = file();
        std::string refused;
        // The bad line comes last, after a plain setting and one that a descriptor manager takes.
        // An update that stored or applied keys as it read them would have changed both by the
        // time it met the bad one.
        EXPECT_FALSE(apply("set_properties\ntftp.timeout=9\ntftp.upload.create_paths=true\n" + line, refused))
            << line;
        EXPECT_EQ(refused, refusal) << line;
        EXPECT_EQ(m_controller.settings().get("tftp.timeout"), "3") << line;
        EXPECT_FALSE(m_controller.manager().createDirs()) << line;
        EXPECT_EQ(file(), before) << line;
    }

    // The order of these members is the order of their construction: the folder, the file written
    // into it, the controller that reads the file, the evaluator that is given the controller.
    // Destruction runs backwards, so the folder outlives what uses it.
    hlx::test::CTempDir m_folder;
    std::string m_file;
    CSettingsController m_controller;
    hlx::CExpEval m_rules{&m_controller};
};

TEST_F(SettingsUpdate, AnExistingFolderIsStoredAndTheFileRewritten) {
    const std::string root = m_folder.mkdir("served");
    std::string refusal;
    // The second key is one the service does not know; it is stored like the known one.
    ASSERT_TRUE(apply("set_properties\ntftp.virtual_root=" + root + "\ntftp.new_key=1", refusal)) << refusal;
    EXPECT_EQ(m_controller.settings().get("tftp.virtual_root"), root);
    // A second configuration object on the same file shows what the next start would read, apart
    // from what the first one holds in memory.
    hlx::CConfig reread("", "", m_file.c_str());
    ASSERT_TRUE(reread.read());
    EXPECT_EQ(reread.get("tftp.virtual_root"), root);
    EXPECT_EQ(reread.get("tftp.new_key"), "1");
    // The request's first line is the command and must not end up as a key.
    EXPECT_FALSE(reread.exists("set_properties"));
}

// A request that gives a registered key read only at the start another value is told so: with the
// console's own note when only the console's keys are such, else with the keys named. Storing what is
// there already, keys read where they are used, and keys that nothing reads are not mentioned.
TEST_F(SettingsUpdate, ChangedStartSettingsAreReported) {
    const std::string console = "The console's settings take effect when the service starts again.";
    const std::string later = "These settings take effect when the service starts again: ";
    // The rows run in order on one controller. The file starts with tftp.timeout=3, so the first
    // row changes it to 4 and gets a note, while the second sends 4 again and gets none. One key
    // outside the console's is enough to switch from the console's own note to the list of names,
    // as in the row that changes rconsole.port and tftp.timeout together. In that list the old
    // name virtual_root appears as tftp.virtual_root.
    const struct {
        std::string request;
        std::string note;
    } steps[] = {
        {"tftp.timeout=4", later + "tftp.timeout."},
        {"tftp.timeout=4", ""},
        {"rconsole.encryption=false", console},
        {"rconsole.encryption=false", ""},
        {"rconsole.listen_on=127.0.0.1", console},
        {"rconsole.port=4000\nrconsole.port=4000\ntftp.timeout=5", later + "rconsole.port, tftp.timeout."},
        {"system.log.levels=error\ntftp.max_connections=3\ntftp.upload.create_paths=true\n"
         "rconsole.max_select_count=5\nrconsole.commit_time_out=9\nrconsole.force_commit_after_select=true",
         ""},
        {"tftp.overwrite.alow=true", ""},
        {"system.storage.path=" + m_folder.path() + "\nrconsole.private_key_file=k.bin\nvirtual_root=" + m_folder.path(),
         later + "rconsole.private_key_file, system.storage.path, tftp.virtual_root."},
    };
    for (const auto& step : steps) {
        // Made here and not through the fixture's apply, because the note is asked of the same
        // object after the request is stored.
        CTFTPSettingsUpdate update(m_controller);
        std::string refusal;
        ASSERT_TRUE(update.apply(lines("set_properties\n" + step.request), refusal)) << refusal;
        EXPECT_EQ(update.startNote(), step.note) << step.request;
    }
    EXPECT_EQ(m_controller.settings().get("rconsole.port"), "4000");
    // Absent from the note, yet stored: an unknown key is not refused.
    EXPECT_EQ(m_controller.settings().get("tftp.overwrite.alow"), "true");
}

TEST_F(SettingsUpdate, AFailedCheckStoresNoKeyOfTheRequest) {
    const std::string plain = m_folder.write("plain.txt", "x");
    const std::string missing = m_folder.file("missing");
    // Taken from the platform, so that the expected texts match whatever wording it has for a
    // missing file.
    const std::string noSuchFile = hlx::CException::errorText(ENOENT);
    // Sent in front of the key file rows. A relative key file is looked up under the storage path
    // of the same request, so "sub/key.bin" leads to the folder "sub" inside the test's folder,
    // which does not exist.
    const std::string storage = "system.storage.path=" + m_folder.path() + "\n";
    // The folder rows cover two different failures: a path that cannot be examined, reported with
    // the system's error, and one that exists but is a plain file. For "plain.txt/key.bin" the
    // folder part is plain.txt, hence the second kind. Old names are refused with the current key
    // in the text. The rule with a space before its bracket is still compiled as a rule.
    const struct {
        std::string line;
        std::string refusal;
    } cases[] = {
        {"tftp.virtual_root=" + missing, "Cannot verify the virtual root path. The system error is: " + noSuchFile +
                                             " (tftp.virtual_root=" + missing + ")"},
        {"virtual_root=" + missing, "Cannot verify the virtual root path. The system error is: " + noSuchFile +
                                        " (tftp.virtual_root=" + missing + ")"},
        {"tftp.virtual_root=" + plain, "The virtual root path '" + plain + "' does not reference a directory."},
        {"system.storage.path=" + missing, "Cannot verify the storage path. The system error is: " + noSuchFile +
                                               " (system.storage.path=" + missing + ")"},
        {"system.storage.path=" + plain, "The storage path '" + plain + "' does not reference a directory."},
        {storage + "rconsole.private_key_file=sub/key.bin",
         "Cannot verify the folder of the console's key file '" + m_folder.file("sub") +
             "'. The system error is: " + noSuchFile + " (rconsole.private_key_file=sub/key.bin)"},
        {storage + "rconsole.private_key_file=plain.txt/key.bin",
         "The folder of the console's key file '" + plain +
             "' does not reference a directory. (rconsole.private_key_file=plain.txt/key.bin)"},
        {"tftp.virtual_root=[(1]", "Error setting the virtual root: " + reasonOf("[(1]")},
        {"tftp.overwrite.allow= [1 + (]", "Error setting the Overwrite Policy: " + reasonOf(" [1 + (]")},
        {"allow_overwrite=[(1]", "Error setting the Overwrite Policy: " + reasonOf("[(1]")},
        {"tftp.access.allow=[(1]", "Error setting the Access Policy: " + reasonOf("[(1]")},
    };
    for (const auto& c : cases)
        expectRequestRefused(c.line, c.refusal);
    // Guards the table above: if this rule did compile, reasonOf would give "compiled" and the
    // expected texts built from it would mean nothing.
    EXPECT_NE(reasonOf("[(1]"), "compiled");
}

TEST_F(SettingsUpdate, RulesThatCompileAndPlainValuesPass) {
    std::string refusal;
    // Three forms that must pass: a boolean in another case, a rule whose value is a boolean, and
    // a virtual root given as a rule whose value is a quoted string.
    ASSERT_TRUE(apply("set_properties\ntftp.overwrite.allow=False\ntftp.access.allow=[1 == 1]\n"
                      "tftp.virtual_root=['" + m_folder.path() + "']",
                      refusal))
        << refusal;
    // Stored as sent: the check reads the value but does not rewrite it to "false".
    EXPECT_EQ(m_controller.settings().get("tftp.overwrite.allow"), "False");
    EXPECT_EQ(m_controller.settings().get("tftp.access.allow"), "[1 == 1]");
}

// Each value is read as the service reads its key; one that its reader does not take refuses the whole
// request, the good keys beside it included, before anything is stored or applied.
TEST_F(SettingsUpdate, AValueItsReaderRefusesStoresNoKeyOfTheRequest) {
    // The tails begin with the quote that closes the value, so a row adds only the key and the
    // value in front.
    const std::string notARule = "' is neither a boolean (true or false) nor a rule in square brackets.";
    // The upper bound is tested from both sides: 4295s is refused below, and 4294s is among the
    // values that the start takes.
    const std::string notATime = "' is not a time above 0 of at most 4294 seconds: digits followed by s, ms, us or "
                                 "nothing (seconds), such as 3, 3s, 250ms or 250us.";
    // Most numeric rows sit one step outside a range: 65536 for a port, 4294967296 and 2147483648
    // for the wider readers, 0 where 1 is the least. The mode 0999 fails because the leading 0
    // makes it octal, which has no digit 9. In a list only the bad part is named: "error,loud"
    // reports 'loud', and "stdout, journal" reports 'journal' without the space before it. A rule
    // may compile and still be refused: the form of "[1]" gives an integer where the key needs a
    // boolean.
    const struct {
        // May hold two lines, for the refusals that need two keys, such as equal transfer and
        // engine ports.
        std::string line;
        std::string refusal;
    } cases[] = {
        {"tftp.access.allow=[$SRC.IP( ==", "Cannot set 'tftp.access.allow': '[$SRC.IP( ==" + notARule},
        {"tftp.overwrite.allow=yes", "Cannot set 'tftp.overwrite.allow': 'yes" + notARule},
        {"allow_overwrite=1", "Cannot set 'tftp.overwrite.allow': '1" + notARule},
        {"tftp.engine.port=notaport", "Cannot set 'tftp.engine.port': 'notaport' is not a number."},
        {"tftp.engine.port=70000", "Cannot set 'tftp.engine.port': '70000' is not a number from 0 to 65535."},
        {"tftp.transfer_port=-1", "Cannot set 'tftp.transfer_port': '-1' is not a number from 0 to 65535."},
        {"rconsole.port=65536", "Cannot set 'rconsole.port': '65536' is not a number from 0 to 65535."},
        {"system.limits.max_open_files=0",
         "Cannot set 'system.limits.max_open_files': '0' is not a number from 1 to 2147483647."},
        {"tftp.max_retransmits=4294967296",
         "Cannot set 'tftp.max_retransmits': '4294967296' is not a number from 0 to 4294967295."},
        {"tftp.max_connections=ten", "Cannot set 'tftp.max_connections': 'ten' is not a number."},
        {"rconsole.commit_time_out=2147483648",
         "Cannot set 'rconsole.commit_time_out': '2147483648' is not a number from -2147483648 to 2147483647."},
        {"tftp.min_timeout=3 days", "Cannot set 'tftp.min_timeout': '3 days" + notATime},
        {"tftp.max_timeout=4295s", "Cannot set 'tftp.max_timeout': '4295s" + notATime},
        {"tftp.max_timeout=s", "Cannot set 'tftp.max_timeout': 's" + notATime},
        {"tftp.min_timeout=1s500", "Cannot set 'tftp.min_timeout': '1s500" + notATime},
        {"tftp.min_timeout=0ms", "Cannot set 'tftp.min_timeout': '0ms" + notATime},
        {"tftp.upload.permissions=rw-rw----",
         "Cannot set 'tftp.upload.permissions': 'rw-rw----' is not a file mode: a number up to 65535, or in octal "
         "with a leading 0 (0660)."},
        {"tftp.upload.permissions=0999",
         "Cannot set 'tftp.upload.permissions': '0999' is not a file mode: a number up to 65535, or in octal "
         "with a leading 0 (0660)."},
        {"tftp.massage_filenames=yes", "Cannot set 'tftp.massage_filenames': 'yes' is not a boolean (true or false)."},
        {"rconsole.encryption=off", "Cannot set 'rconsole.encryption': 'off' is not a boolean (true or false)."},
        {"system.log.levels=error,loud",
         "Cannot set 'system.log.levels': 'loud' is not a log level (error, warning, info, audit, debug, verbose, "
         "all or *)."},
        {"system.log.targets=stdout, journal",
         "Cannot set 'system.log.targets': 'journal' is not a log target (stdout, file, syslog, eventlog, rsyslog "
         "or null)."},
        {"system.log.facility=local8",
         "Cannot set 'system.log.facility': 'local8' is not a syslog facility (kern, user, mail, daemon, auth, "
         "syslog, local0 to local7, or a number from 0 to 23)."},
        {"tftp.preprocessor=[(1]", "Cannot set 'tftp.preprocessor': " + reasonOf("[(1]")},
        {"tftp.access.allow=[$NOSUCHFUNC()]",
         "Cannot set 'tftp.access.allow': The rule calls the function 'NOSUCHFUNC', which does not exist."},
        {"tftp.access.allow=[]", "Cannot set 'tftp.access.allow': The rule '[]' is empty: it gives no value."},
        {"tftp.preprocessor=[$FILE.NAMES('x')]",
         "Cannot set 'tftp.preprocessor': The rule calls the function 'FILE.NAMES', which does not exist."},
        {"system.shared_key=zz",
         "Cannot set 'system.shared_key': The value is not hex: pairs of the digits 0 to 9 and a to f, '-' between "
         "pairs allowed, such as 00112233aabbccdd or 00-11-22-33-aa-bb-cc-dd."},
        {"tftp.engine.listen_on=127.0.0.1:99999",
         "Cannot set 'tftp.engine.listen_on': '127.0.0.1:99999' is not an endpoint: an IP address or a host name, "
         "with a colon and a port up to 65535 or no port."},
        {"rconsole.listen_on=garbage!",
         "Cannot set 'rconsole.listen_on': 'garbage!' is not an endpoint: an IP address, with a colon and a port up "
         "to 65535 or no port."},
        {"system.plugins=kestrel_files,nosuch",
         "Cannot set 'system.plugins': There is no plug-in 'nosuch': the plug-in folder has no file '" +
             m_folder.file("plugins/nosuch.so") + "'."},
        // The fake host has loaded no plug-in.
        {"system.plugins=kestrel_files",
         "Cannot set 'system.plugins': No plug-in of the list offers 'CITFTPFDManagerFactory', without which the "
         "service does not start; none of the loaded plug-ins offers it either."},
        // A rule whose form cannot give what its key needs.
        {"tftp.access.allow=[1]", "Cannot set 'tftp.access.allow': The rule '[1]' cannot give a boolean, which the "
                                  "key needs: by its form its value is of the type integer."},
        {"tftp.overwrite.allow=[\"abc\"]", "Cannot set 'tftp.overwrite.allow': The rule '[\"abc\"]' cannot give a "
                                          "boolean, which the key needs: by its form its value is of the type string."},
        {"tftp.access.allow=[$SRC.PORT() - 1]",
         "Cannot set 'tftp.access.allow': The rule '[$SRC.PORT() - 1]' cannot give a boolean, which the key needs: "
         "by its form its value is of the type ip address or time or integer or uinteger."},
        {"tftp.access.allow=[-'a']", "Cannot set 'tftp.access.allow': The rule '[-'a']' cannot give a boolean, "
                                     "which the key needs: by its form it gives no value."},
        {"tftp.virtual_root=[$SRC.IP() == 10.0.0.1]",
         "Cannot set 'tftp.virtual_root': The rule '[$SRC.IP() == 10.0.0.1]' cannot give a string, which the key "
         "needs: by its form its value is of the type boolean."},
        {"tftp.transfer_port=6969\ntftp.engine.port=6969",
         "Cannot set 'tftp.transfer_port': The transfer port 6969 is a port that the requests are received on "
         "(tftp.engine.port or tftp.engine.listen_on); only port 69 may be both."},
        // The request gives tftp.timeout=9 too; an old name counts as its new one.
        {"tftp.timeout=4", "Cannot set 'tftp.timeout': the request gives it two different values."},
        {"tftp.overwrite.allow=true\nallow_overwrite=false",
         "Cannot set 'tftp.overwrite.allow': the request gives it two different values."},
    };
    for (const auto& c : cases) {
        // Cleared per row, so that the check after the request sees only the lines of that
        // request.
        m_controller.log.clear();
        expectRequestRefused(c.line, c.refusal);
        // A refusal goes back to the session and is not logged; only a failed write is.
        EXPECT_TRUE(m_controller.log.lines().empty()) << c.line;
    }
}

// A key given twice with one value, also under an old name, is one key: a listing sent back as it is
// changes nothing.
TEST_F(SettingsUpdate, APairGivenTwiceIsTakenOnce) {
    std::string refusal;
    ASSERT_TRUE(apply("set_properties\ntftp.overwrite.allow=true\nallow_overwrite=true\ntftp.overwrite.allow=true",
                      refusal))
        << refusal;
    // The file's text is parsed again and the key counted, which would show a second line that a
    // plain get could hide.
    EXPECT_EQ(hlx::CStringMap(file()).count("tftp.overwrite.allow"), 1u);
    EXPECT_EQ(m_controller.settings().get("tftp.overwrite.allow"), "true");

    // The listing sent back below contains the virtual root, whose folder is checked again. The
    // initial /srv/tftp need not exist on the machine that runs the test, so an existing folder is
    // stored first.
    ASSERT_TRUE(apply("set_properties\ntftp.virtual_root=" + m_folder.path(), refusal)) << refusal;
    const std::string before = file();
    // Built like an answer to "get_properties", with its "code=ack" line, which must not be
    // stored.
    std::string listing = "set_properties\ncode=ack\n";
    for (const auto& pair : CTFTPSettingsUpdate::shown(m_controller))
        listing += pair.first + "=" + pair.second + "\n";
    ASSERT_TRUE(apply(listing, refusal)) << refusal;
    // The listing carries masks in place of the secrets, so an unchanged file also shows that no
    // mask was written over a secret.
    EXPECT_EQ(file(), before);
}

// What the start takes is taken: the forms each reader reads, its bounds, and an empty value, which
// leaves the key to its default.
TEST_F(SettingsUpdate, ValuesTheStartTakesAreStored) {
    // The values are stored one after the other, so each must also agree with those before it: the
    // transfer port 0 follows the engine port 65535, and the longest and shortest times are set
    // around a timeout of 250ms. Several rows stand exactly on a bound, such as 65535 for a port
    // and 23 for the facility. Empty parts of a list, as in "file,,null", are allowed.
    const char* const values[] = {
        "tftp.engine.port=65535",
        "tftp.transfer_port=0",
        "rconsole.port=",
        "system.limits.max_open_files=1",
        "tftp.max_connections=-1",
        "tftp.max_blocksize=100000",
        "tftp.timeout=250ms",
        "tftp.min_timeout=7us",
        "tftp.max_timeout=4294s",
        "tftp.upload.permissions=0644",
        "tftp.upload.permissions=420",
        "tftp.massage_filenames=FALSE",
        "rconsole.encryption=True",
        "tftp.access.allow=[$SRC.IP() == 10.0.0.7]",
        "tftp.overwrite.allow=true",
        "tftp.access.allow=",
        "system.log.levels=all",
        "system.log.levels=error, warning",
        "system.log.targets=stdout, file,,null",
        "system.log.targets=",
        "system.log.facility=LOCAL3",
        "system.log.facility=23",
        "tftp.preprocessor=[1 == 1]",
        "tftp.preprocessor=plain text",
        "tftp.fresh=anything",
    };
    for (const char* value : values) {
        std::string refusal;
        // EXPECT lets the remaining values run after one fails; the value and the refusal name the
        // row.
        EXPECT_TRUE(apply(std::string("set_properties\n") + value, refusal)) << value << ": " << refusal;
        // The row is split by the same class that parses the file, so the key and the value are
        // compared in the form the configuration reads them.
        hlx::CStringMap pair(value);
        EXPECT_EQ(hlx::CStringMap(file()).get(pair.begin()->first), pair.begin()->second) << value;
    }
}

TEST_F(SettingsUpdate, RefusedKeysStayAsTheyWereUnderOldAndNewNames) {
    std::string refusal;
    // Keys that may never be stored are dropped, and the request still succeeds. CC and DD are two
    // values for one key once the old name is translated, yet this is no refusal, as neither of
    // them is to be stored.
    ASSERT_TRUE(apply("set_properties=x\nrconsole.password=CC\npassword=DD\ncode=ack\nsystem.priv.uid=0\n"
                      "set_uid=0\nchroot_path=/tmp\nsystem.priv.gid=0\nsystem.priv.chroot_path=/\ntftp.timeout=7",
                      refusal))
        << refusal;
    hlx::CConfig reread("", "", m_file.c_str());
    ASSERT_TRUE(reread.read());
    // Looked for in memory and in the file, under current and old names, since a key stored under
    // its old name would bring the forbidden setting in as well.
    for (const char* key : {"set_properties", "code", "system.priv.uid", "system.priv.gid", "system.priv.chroot_path",
                            "password", "set_uid", "chroot_path"}) {
        EXPECT_FALSE(m_controller.settings().exists(key)) << key;
        EXPECT_FALSE(reread.exists(key)) << key;
    }
    // The password keeps the value of the initial file, whichever name the request used.
    EXPECT_EQ(reread.get("rconsole.password"), "AA-BB");
    // The one ordinary key of the request is stored, which shows that dropping the others did not
    // drop it too.
    EXPECT_EQ(reread.get("tftp.timeout"), "7");
}

// The keys that set_properties never stores are named in the ack when the request gives them another
// value than the stored one, under old names too; the command's word, a listing's code and the mask of a
// secret are not.
TEST_F(SettingsUpdate, TheAckNamesTheKeysItDoesNotStore) {
    // The comparison is with the stored value. Sending AA-BB, which is stored already, or an empty
    // system.priv.uid, which is not set, gives no note, whereas an empty rconsole.password differs
    // from AA-BB and is named. Keys that share a reason are grouped before it, in key order.
    const struct {
        std::string request;
        std::string note;
    } cases[] = {
        {"tftp.timeout=3", ""},
        {"rconsole.password=**********\ncode=ack\nset_properties=x", ""},
        {"rconsole.password=AA-BB\nsystem.priv.uid=", ""},
        {"password=CC", "Not stored: rconsole.password (the administrator password changes through admin_password "
                        "only)."},
        {"set_uid=0\nsystem.priv.gid=0\nsystem.priv.chroot_path=/\nrconsole.password=",
         "Not stored: rconsole.password (the administrator password changes through admin_password only); "
         "system.priv.chroot_path, system.priv.gid, system.priv.uid (the daemon's account and root change in its "
         "configuration file only)."},
    };
    for (const auto& c : cases) {
        CTFTPSettingsUpdate update(m_controller);
        std::string refusal;
        // Each of these requests succeeds: a key that is not stored leads to a note in the ack,
        // not to a nak.
        ASSERT_TRUE(update.apply(lines("set_properties\n" + c.request), refusal)) << refusal;
        EXPECT_EQ(update.notStoredNote(), c.note) << c.request;
    }
    // Checked once after the loop: had any row been stored, the value would differ here.
    EXPECT_EQ(m_controller.settings().get("rconsole.password"), "AA-BB");
    EXPECT_FALSE(m_controller.settings().exists("system.priv.uid"));
}

TEST_F(SettingsUpdate, TheMaskLeavesASecretAndOldNamesAreStoredUnderTheirNewOnes) {
    std::string refusal;
    // The mask is what the listing shows for a secret; sent back, it means that the secret stays
    // as it is.
    ASSERT_TRUE(apply("set_properties\nsystem.db.password=**********\nsystem.shared_key=**********\n"
                      "create_upload_paths=true",
                      refusal))
        << refusal;
    EXPECT_EQ(m_controller.settings().get("system.db.password"), "dbsecret");
    EXPECT_EQ(m_controller.settings().get("system.shared_key"), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(m_controller.settings().get("tftp.upload.create_paths"), "true");
    // Stored under the new name only, or the file would hold the same setting twice.
    EXPECT_FALSE(m_controller.settings().exists("create_upload_paths"));
    // A stored setting is also handed to the descriptor managers, here without a new start.
    EXPECT_TRUE(m_controller.manager().createDirs());

    // Text other than the mask replaces the secret as with any other key.
    ASSERT_TRUE(apply("set_properties\nsystem.db.password=changed", refusal)) << refusal;
    EXPECT_EQ(m_controller.settings().get("system.db.password"), "changed");
}

TEST_F(SettingsUpdate, AFailedWriteChangesNothing) {
    const std::string root = m_folder.mkdir("served");
    // The write fails in two ways: the file to rewrite is gone, or the new file cannot take its
    // place. The error code selects how the row prepares its failure, and is also the code
    // expected in the nak and in the log. The replacer row stands last because the failing
    // replacer stays in the settings.
    const struct {
        const char* name;
        uint32_t error;
    } cases[] = {{"the file is gone", ENOENT}, {"the replacement is refused", EACCES}};
    for (const auto& c : cases) {
        if (c.error == ENOENT)
            std::remove(m_file.c_str());
        else
            m_controller.settings().setFileReplacer(std::make_shared<CFailingReplacer>());
        // The log must hold exactly one line afterwards, so lines of the previous row are removed
        // first.
        m_controller.log.clear();
        std::string refusal;
        // Three kinds of key: one that had a value, one that is new and one that the descriptor
        // manager takes. Undoing the merge must bring back the first and remove the second, and
        // the manager must not have been told of the third.
        EXPECT_FALSE(apply("set_properties\ntftp.virtual_root=" + root + "\ntftp.fresh=1\ntftp.upload.create_paths=true",
                           refusal))
            << c.name;
        EXPECT_EQ(refusal, "Cannot write to the configuration file. The system error is: " +
                               hlx::CException::errorText(c.error))
            << c.name;
        EXPECT_EQ(m_controller.settings().get("tftp.virtual_root"), "/srv/tftp") << c.name;
        EXPECT_FALSE(m_controller.settings().exists("tftp.fresh")) << c.name;
        EXPECT_FALSE(m_controller.manager().createDirs()) << c.name;
        // The count is asserted before the first line is used, because an empty log would make
        // lines[0] invalid.
        const auto lines = m_controller.log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        // The log names the file, while the nak sent to the session does not.
        EXPECT_EQ(lines[0].text, "Cannot write to the configuration file '" + m_file + "'.") << c.name;
        EXPECT_EQ(lines[0].severity, hlx::CException::error);
        EXPECT_EQ(lines[0].code, c.error) << c.name;
        // Restored with its place among the pairs: the text form is the one before.
        EXPECT_EQ(m_controller.settings().string(), hlx::CStringMap(kInitial).string()) << c.name;
        // Puts the file back for the next row. Without it the second row would fail for the
        // missing file of the first and not for the refused replacement.
        m_folder.write("kestreld.conf", kInitial);
    }
}

TEST_F(SettingsUpdate, TheListingMasksEverySecret) {
    const hlx::CStringMap shown = CTFTPSettingsUpdate::shown(m_controller);
    // The same six pairs as the initial file: a secret is listed with its mask, not left out, so a
    // session can see that it is set.
    EXPECT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown.get("system.db.password"), "**********");
    EXPECT_EQ(shown.get("system.shared_key"), "**********");
    EXPECT_EQ(shown.get("rconsole.password"), "**********");
    // Settings that are no secrets are shown as they are stored.
    EXPECT_EQ(shown.get("tftp.virtual_root"), "/srv/tftp");
    EXPECT_EQ(shown.get("tftp.timeout"), "3");
}

} // namespace
