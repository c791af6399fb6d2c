#pragma once

#include "standard/CArgParser.h"

#include <cstdint>
#include <iosfwd>
#include <string>

// The command line of ploverctl, and the product table: started as kestrelctl, wrenctl, ploverctl or
// finchctl the program is the client of that product, with its query port and title.
class CPloverctlOptions : public hlx::CArgParser {
public:
    static constexpr const char* kTimeout = "timeout";
    static constexpr const char* kHelp = "help";
    static constexpr const char* kNoheader = "noheader";
    static constexpr const char* kExecute = "execute";
    static constexpr const char* kPort = "port";
    static constexpr const char* kDirect = "direct";
    static constexpr const char* kServer = "server";
    static constexpr const char* kUser = "user";
    static constexpr const char* kPass = "pass";
    static constexpr const char* kFile = "file";
    // Not an option: where the product's title is kept.
    static constexpr const char* kAppName = "app_name";

    static constexpr const char* kVersion = "3.2";
    static constexpr const char* kBuild = "ec13125";
    static constexpr const char* kDefaultTimeout = "3";
    static constexpr const char* kDefaultPort = "67";
    static constexpr const char* kDefaultServer = "127.0.0.1";

    CPloverctlOptions();
    ~CPloverctlOptions() override;

    // Looks up the program's file name (after its last '/' or '\'), in any letter case, with or without
    // ".exe": a product gives its port (and finchctl its 600 seconds) where the command line gave none or
    // an empty value, and its title is kept under kAppName. Any other name leaves the options and an
    // empty title.
    void applyProductDefaults(const std::string& program);

    void printUsage(std::ostream& out) const;

    std::string title() const { return get(kAppName); }
    // These throw the number conversion's failure for a value that is not a decimal number of the width.
    uint32_t timeoutSeconds() const;
    uint16_t queryPort() const;
    std::string server() const { return get(kServer, kDefaultServer); }
};
