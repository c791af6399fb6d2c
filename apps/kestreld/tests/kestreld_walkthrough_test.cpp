// The README's first console session, run against a folder that `scripts/run --prepare` wrote: the
// requests and the replies are read from the README itself, so the text and the program cannot drift apart.

#include "kestreld_process.h"
#include "ploverctl_run.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using hlx::test::readFile;

namespace {

// The walk-through: the client's command line, and its paragraphs (a request, its reply, the next
// request ...), each paragraph's lines as the terminal shows them.
struct CWalkThrough {
    std::vector<std::string> arguments;
    std::vector<std::vector<std::string>> paragraphs;
};

const char* const kWalkThroughCommand = "    $ build/apps/ploverctl/kestrelctl ";

// The indented block of the README that begins with the client's command line; its first paragraph
// after the command (the server's header) is left out.
CWalkThrough walkThroughOf(const std::string& readme) {
    CWalkThrough walk;
    std::istringstream lines(readme);
    std::string line;
    while (std::getline(lines, line) && line.rfind(kWalkThroughCommand, 0) != 0) {
    }
    if (!lines)
        return walk;
    std::istringstream words(line.substr(std::string(kWalkThroughCommand).size()));
    for (std::string word; words >> word;)
        walk.arguments.push_back(word);
    std::vector<std::string> paragraph;
    bool header = true;
    while (std::getline(lines, line) && (line.empty() || line.rfind("    ", 0) == 0)) {
        if (line.empty()) {
            if (!paragraph.empty() && !header)
                walk.paragraphs.push_back(paragraph);
            if (!paragraph.empty())
                header = false;
            paragraph.clear();
        } else {
            paragraph.push_back(line.substr(4));
        }
    }
    if (!paragraph.empty())
        walk.paragraphs.push_back(paragraph);
    return walk;
}

// Record ids and times differ from run to run: their values become "*". Blanks at the line's end are
// dropped, which an editor may strip from the README.
std::string masked(const std::string& line) {
    static const std::regex varying("^(oid|[a-z_]*_id|[a-z_]*time)=.*$");
    const std::string text = std::regex_replace(line, varying, "$1=*");
    return text.substr(0, text.find_last_not_of(" \t") + 1);
}

std::string maskedText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += masked(line) + "\n";
    return text;
}

} // namespace

TEST(KestreldRun, TheReadmesFirstConsoleSessionGetsTheRepliesItShows) {
    for (const char* plugin : {KESTREL_FILES_PLUGIN, KESTREL_ADMIN_PLUGIN, KESTREL_SQLITE_PLUGIN})
        if (!std::filesystem::exists(plugin))
            GTEST_SKIP() << plugin << " is not built";
    const CWalkThrough walk = walkThroughOf(readFile(KESTREL_SOURCE_DIR "/README.md"));
    ASSERT_FALSE(walk.arguments.empty()) << "the README has no line beginning with '" << kWalkThroughCommand << "'";
    ASSERT_GE(walk.paragraphs.size(), 2u);
    ASSERT_EQ(walk.paragraphs.size() % 2, 0u) << "a request without its reply";

    const hlx::test::CTempDir folder;
    const uint16_t port = kestreld::test::freeUdpPort();
    const auto prepared = kestreld::test::runCommand(std::string(KESTREL_SOURCE_DIR "/scripts/run --prepare ") +
                                                     folder.path() + " " + std::to_string(port));
    ASSERT_EQ(prepared.status, 0) << prepared.output;
    // No copy of the spec files shadows those beside the program; the folder holds secrets.
    for (const char* spec : {"sql_statements.spec", "sql_table_groups.spec"})
        EXPECT_FALSE(std::filesystem::exists(folder.file(spec))) << spec;
    EXPECT_EQ(std::filesystem::status(folder.path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    kestreld::test::CDaemon daemon({KESTREL_FILES_PLUGIN, KESTREL_ADMIN_PLUGIN, KESTREL_SQLITE_PLUGIN});
    daemon.start({"--nodaemon", "--config", folder.file("kestreld.conf")});
    const std::string log = folder.file("kestreld.log");
    for (int waited = 0; readFile(log).find("has started") == std::string::npos && waited < 2000; ++waited)
        std::this_thread::sleep_for(10ms * hlx::test::kSlowdown);
    ASSERT_NE(readFile(log).find("has started"), std::string::npos) << readFile(log) << daemon.err();

    // The README's command line, on the test's port.
    std::vector<std::string> arguments;
    for (std::string argument : walk.arguments) {
        const size_t standard = argument.find(":6969");
        if (standard != std::string::npos)
            argument.replace(standard, 5, ":" + std::to_string(port));
        arguments.push_back(argument);
    }
    arguments.push_back("--noheader");
    std::string requests;
    std::string expected;
    for (size_t i = 0; i < walk.paragraphs.size(); i += 2) {
        for (const std::string& line : walk.paragraphs[i])
            requests += line + "\n";
        requests += "\n";
        expected += maskedText(walk.paragraphs[i + 1]) + "\n";
    }
    const ploverctl::test::CRun run =
        ploverctl::test::run(ploverctl::test::kestrelctl(), arguments, requests, 60s * hlx::test::kSlowdown);

    std::vector<std::string> replies;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);)
        replies.push_back(line);
    EXPECT_EQ(maskedText(replies), expected) << run.err;
    EXPECT_EQ(run.status, 0) << run.err;

    // The console listens on loopback only, and the database lies in the run folder.
    EXPECT_NE(readFile(folder.file("kestreld.conf")).find("\nrconsole.listen_on=127.0.0.1\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder.file("kestrel.db")));
    daemon.signal(SIGTERM);
    EXPECT_EQ(daemon.waitExit(20s * hlx::test::kSlowdown), 0) << daemon.err();
}
