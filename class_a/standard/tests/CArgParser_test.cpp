#include "standard/CArgParser.h"
#include "standard/CException.h"

#include <gtest/gtest.h>
#include <vector>

using hlx::CArgParser;
using Pairs = std::vector<std::pair<std::string, std::string>>;

namespace {
// The server program's registrations.
void registerServerOptions(CArgParser& parser) {
    parser.addParam("Show version information", "version", 'v', CArgParser::kArgOptional);
    parser.addParam("Show help information", "help", 'h', CArgParser::kArgOptional);
    parser.addParam("Be extra quiet", "quiet", 'q', CArgParser::kArgNone);
    parser.addParam("Specify an alternate config file", "config", 'c', CArgParser::kArgRequired);
    parser.addParam("Run in the foreground; don't become a daemon", "nodaemon", CArgParser::kArgNone);
    parser.addParam("Fully qualified path name of an alternate pid file", "pidfile", CArgParser::kArgRequired);
}

void parse(CArgParser& parser, std::vector<std::string> args) {
    args.insert(args.begin(), "kestreld");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    parser.parse(static_cast<int>(args.size()), argv.data());
}

Pairs pairs(const CArgParser& parser) {
    return Pairs(parser.begin(), parser.end());
}

// The full text of the failure, or "" when the parse succeeded.
std::string parseError(CArgParser& parser, const std::vector<std::string>& args) {
    try {
        parse(parser, args);
    } catch (hlx::CException& e) {
        EXPECT_EQ(e.where(), "CArgParser::parse");
        EXPECT_EQ(e.className(), "class hlx::CArgParser *");
        EXPECT_EQ(e.object(), &parser);
        EXPECT_EQ(e.severity(), hlx::CException::error);
        return e.text();
    }
    return "";
}

std::string failure(const std::string& reason) {
    return "Error parsing command line arguments. (" + reason + ")";
}
} // namespace

TEST(CArgParser, ServerOptions) {
    using Args = std::vector<std::string>;
    struct Row {
        Args args;
        Pairs results;
        std::string error = "";
    };
    const Row rows[] = {
        {{"-c", "file.conf"}, {{"config", "file.conf"}}},
        {{"--config", "file.conf"}, {{"config", "file.conf"}}},
        {{"--config=file.conf"}, {{"config", "file.conf"}}},
        {{"-c=file.conf"}, {{"config", "file.conf"}}},
        {{"-cfoo", "x"}, {{"config", "x"}}},
        {{"--config="}, {{"config", ""}}},
        {{"--config=a=b"}, {{"config", "a=b"}}},
        {{"--nodaemon"}, {{"nodaemon", ""}}},
        {{"--help"}, {{"help", ""}}},
        {{"--help", "x"}, {{"help", "x"}}},
        {{"-v"}, {{"version", ""}}},
        {{"-qv"}, {{"quiet", ""}}},
        {{"--config", "--quiet"}, {{"config", "--quiet"}}},
        {{"--config", "a", "--config", "b"}, {{"config", "a"}, {"config", "b"}}},
        {{"--config=a", "--config=b"}, {{"config", "b"}}},
        {{"--pidfile", "/run/k.pid", "--nodaemon", "-q"}, {{"nodaemon", ""}, {"pidfile", "/run/k.pid"}, {"quiet", ""}}},
        {{}, {}},
        {{"--nodaemon=1"}, {}, failure("Parameter '--nodaemon' does not accept arguments.")},
        {{"-q=1"}, {}, failure("Parameter '-q' does not accept arguments.")},
        {{"--config"}, {}, failure("Missing argument for parameter '--config'.")},
        {{"-cfoo"}, {}, failure("Missing argument for parameter '-cfoo'.")},
        {{"pidfile"}, {}, failure("Unrecognized parameter 'pidfile'.")},
        {{"--pidfile"}, {}, failure("Missing argument for parameter '--pidfile'.")},
        {{"extra"}, {}, failure("Unrecognized parameter 'extra'.")},
        {{"--bogus=1"}, {}, failure("Unrecognized parameter '--bogus'.")},
        {{"-z"}, {}, failure("Unrecognized parameter '-z'.")},
        {{"-"}, {}, failure("Unrecognized parameter '-'.")},
        {{"--"}, {}, failure("Unrecognized parameter '--'.")},
        {{"--Config", "x"}, {}, failure("Unrecognized parameter '--Config'.")},
        {{"-C", "x"}, {}, failure("Unrecognized parameter '-C'.")},
        {{"--auto-shutdown", "5"}, {}, failure("Unrecognized parameter '--auto-shutdown'.")},
        {{"-q", "--nodaemon", "extra", "-c", "x"},
         {{"nodaemon", ""}, {"quiet", ""}},
         failure("Unrecognized parameter 'extra'.")},
    };
    for (const Row& r : rows) {
        std::string joined;
        for (const std::string& a : r.args)
            joined += " " + a;
        SCOPED_TRACE(joined);
        CArgParser parser;
        registerServerOptions(parser);
        EXPECT_EQ(parseError(parser, r.args), r.error);
        EXPECT_EQ(pairs(parser), r.results);
    }
}

TEST(CArgParser, ResultsIgnoreCaseAndAccumulate) {
    CArgParser parser;
    registerServerOptions(parser);
    parse(parser, {"--config", "x"});
    EXPECT_EQ(parser.get("CONFIG"), "x");
    EXPECT_TRUE(parser.exists("Config"));
    EXPECT_FALSE(parser.exists("quiet"));
    parse(parser, {"-q", "-c", "y"});
    EXPECT_EQ(pairs(parser), (Pairs{{"config", "x"}, {"config", "y"}, {"quiet", ""}}));

    char program[] = "kestreld";
    char* argv[] = {program, nullptr};
    parser.parse(1, argv);
    parser.parse(0, argv);
    EXPECT_EQ(parser.size(), 3u);
}

TEST(CArgParser, FreeArguments) {
    CArgParser parser;
    parser.addParam("Server", "server", 's', CArgParser::kArgRequired, 0);
    parser.addParam("File", "file", CArgParser::kArgOptional, 1);
    parser.addParam("Port", "port", 'p', CArgParser::kArgRequired);

    struct Row {
        std::vector<std::string> args;
        Pairs results;
        std::string error = "";
    };
    const Row rows[] = {
        {{"host", "f.txt"}, {{"file", "f.txt"}, {"server", "host"}}},
        {{"-p", "69", "host"}, {{"port", "69"}, {"server", "host"}}},
        {{"--server", "h", "x"}, {{"file", "x"}, {"server", "h"}}},
        {{"a=b"}, {{"server", "a=b"}}},
        {{"-z", "--bogus=1"}, {{"file", "--bogus=1"}, {"server", "-z"}}},
        // Naming a free-argument taker also moves the count on.
        {{"--file", "f", "host"}, {{"file", "f"}, {"file", "host"}}},
        {{"host", "f", "more"}, {{"file", "f"}, {"server", "host"}}, failure("Unrecognized parameter 'more'.")},
    };
    for (const Row& r : rows) {
        CArgParser p(parser);
        EXPECT_EQ(parseError(p, r.args), r.error) << r.args[0];
        EXPECT_EQ(pairs(p), r.results) << r.args[0];
    }
}

TEST(CArgParser, Registration) {
    CArgParser parser;
    registerServerOptions(parser);
    parser.addParam("Another config", "config", 'x', CArgParser::kArgNone);
    ASSERT_EQ(parser.params().size(), 6u);
    const CArgParser::CParam& config = *parser.params().begin();
    EXPECT_EQ(config.name(), "config");
    EXPECT_EQ(config.help(), "Specify an alternate config file");
    EXPECT_EQ(config.shortName(), 'c');
    EXPECT_EQ(config.argKind(), CArgParser::kArgRequired);
    EXPECT_EQ(config.position(), -1);

    try {
        parser.addParam("Bad", "flag", 'f', CArgParser::kArgNone, 0);
        FAIL();
    } catch (hlx::CException& e) {
        EXPECT_EQ(e.where(), "CArgParser::addParam");
        EXPECT_EQ(e.text(), "Cannot register parameter 'flag'. (Parameter has contradictory properties.)");
    }
    EXPECT_EQ(parser.params().size(), 6u);
    EXPECT_NO_THROW(parser.addParam("Free", "free", CArgParser::kArgOptional, 0));
}

TEST(CArgParser, Usage) {
    CArgParser parser;
    EXPECT_EQ(parser.usage(), "");
    registerServerOptions(parser);
    parser.addParam("Long names are not cut", "a-very-long-option-name", 'L', CArgParser::kArgNone);
    const std::string expected = "--a-very-long-option-name, -LLong names are not cut                            \n"
                                 "--config, -c        Specify an alternate config file                  \n"
                                 "--help, -h          Show help information                             \n"
                                 "--nodaemon          Run in the foreground; don't become a daemon      \n"
                                 "--pidfile           Fully qualified path name of an alternate pid file\n"
                                 "--quiet, -q         Be extra quiet                                    \n"
                                 "--version, -v       Show version information                          \n";
    EXPECT_EQ(parser.usage(), expected);
}
