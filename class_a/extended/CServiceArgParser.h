#pragma once

#include "standard/CArgParser.h"

#include <cstdint>

// The command-line options that every service program of this framework accepts. The results land in
// the string map under the options' long names.
class CServiceArgParser : public hlx::CArgParser {
public:
    static constexpr const char* kVersion = "version";
    static constexpr const char* kHelp = "help";
    static constexpr const char* kQuiet = "quiet";
    static constexpr const char* kConfig = "config";
    static constexpr const char* kNodaemon = "nodaemon";
    static constexpr const char* kPidfile = "pidfile";
    static constexpr const char* kAutoShutdown = "auto-shutdown";
    // Not registered, so refused as unrecognized parameters.
    static constexpr const char* kKeepResident = "keep-resident";
    static constexpr const char* kMemtrack = "memtrack";

    CServiceArgParser();
    ~CServiceArgParser() override;

    // The parse of CArgParser, which also refuses an auto-shutdown value that is not a number of seconds.
    void parse(int argc, char** argv);

    // The auto-shutdown seconds; 0 when the option was not given.
    uint32_t autoShutdownSeconds() const;
};
