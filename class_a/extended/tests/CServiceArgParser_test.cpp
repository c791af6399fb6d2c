#include "extended/CServiceArgParser.h"
#include "standard/CException.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
// Parses the arguments after a program name; returns the reason of a refusal, empty when accepted.
std::string parse(CServiceArgParser& parser, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "kestreld");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    try {
        parser.parse(static_cast<int>(argv.size()), argv.data());
        return std::string();
    } catch (hlx::CException& e) {
        EXPECT_EQ(e.message().formatted(), "Error parsing command line arguments.");
        return e.reason().formatted();
    }
}
} // namespace

TEST(CServiceArgParser, RegistersTheServiceOptions) {
    const CServiceArgParser parser;
    EXPECT_EQ(parser.usage(), "--auto-shutdown     Shut down after the given number of seconds       \n"
                              "--config, -c        Specify an alternate config file                  \n"
                              "--help, -h          Show help information                             \n"
                              "--nodaemon          Run in the foreground; don't become a daemon      \n"
                              "--pidfile           Fully qualified path name of an alternate pid file\n"
                              "--quiet, -q         Be extra quiet                                    \n"
                              "--version, -v       Show version information                          \n");
    for (const auto& param : parser.params())
        EXPECT_EQ(param.position(), -1) << param.name();
}

TEST(CServiceArgParser, ParsesTheOptions) {
    CServiceArgParser parser;
    EXPECT_EQ(parse(parser, {"--nodaemon", "-c", "/etc/k.conf", "--auto-shutdown", "5", "-q", "--pidfile=/run/k.pid"}),
              "");
    EXPECT_TRUE(parser.exists(CServiceArgParser::kNodaemon));
    EXPECT_TRUE(parser.exists(CServiceArgParser::kQuiet));
    EXPECT_EQ(parser.get(CServiceArgParser::kConfig), "/etc/k.conf");
    EXPECT_EQ(parser.get(CServiceArgParser::kPidfile), "/run/k.pid");
    EXPECT_EQ(parser.autoShutdownSeconds(), 5u);
    EXPECT_FALSE(parser.exists(CServiceArgParser::kVersion));

    CServiceArgParser plain;
    EXPECT_EQ(parse(plain, {"-v"}), "");
    EXPECT_TRUE(plain.exists(CServiceArgParser::kVersion));
    EXPECT_EQ(plain.autoShutdownSeconds(), 0u);
}

TEST(CServiceArgParser, RefusesWhatItDoesNotAccept) {
    const struct {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{"--keep-resident"}, "Unrecognized parameter '--keep-resident'."},
        {{"--memtrack"}, "Unrecognized parameter '--memtrack'."},
        {{"--pidfile"}, "Missing argument for parameter '--pidfile'."},
        {{"--config"}, "Missing argument for parameter '--config'."},
        {{"--auto-shutdown"}, "Missing argument for parameter '--auto-shutdown'."},
        {{"--nodaemon=yes"}, "Parameter '--nodaemon' does not accept arguments."},
        {{"--auto-shutdown", "soon"}, "Parameter 'auto-shutdown' needs a number of seconds, not 'soon'."},
        {{"--auto-shutdown", "-5"}, "Parameter 'auto-shutdown' needs a number of seconds, not '-5'."},
        {{"--auto-shutdown="}, "Parameter 'auto-shutdown' needs a number of seconds, not ''."},
        {{"--auto-shutdown", "4294967296"}, "Parameter 'auto-shutdown' needs a number of seconds, not '4294967296'."},
        {{"stray"}, "Unrecognized parameter 'stray'."},
    };
    for (const auto& c : cases) {
        CServiceArgParser parser;
        EXPECT_EQ(parse(parser, c.arguments), c.reason) << c.arguments[0];
    }
}
