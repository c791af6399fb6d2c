#include "CPloverctlOptions.h"

#include "standard/CNumberConversion.h"
#include "standard/hlx_text.h"

#include <ostream>

namespace {

struct CProduct {
    const char* name;
    const char* port;
    const char* title;
    // Empty: the options' default.
    const char* timeout;
};

constexpr CProduct kProducts[] = {
    {"kestrelctl", "69", "HL TFTP", ""},
    {"wrenctl", "37", "HL TOD", ""},
    {"ploverctl", "67", "HL DHCP", ""},
    {"finchctl", "514", "HL Syslog", "600"},
};

} // namespace

CPloverctlOptions::CPloverctlOptions() {
    addParam("The timeout value for connecting to the service", kTimeout, 't', kArgRequired, 0);
    addParam("Show help information", kHelp, 'h', kArgOptional);
    addParam("When defined, does not print the server's login header", kNoheader, kArgNone);
    addParam("A command to be executed", kExecute, 'e', kArgRequired);
    addParam("Use a non-standard port for querying the server", kPort, kArgRequired);
    addParam("Skip querying the server and connect directly to the TCP listener", kDirect, 'd', kArgRequired);
    addParam("The server to connect to", kServer, kArgRequired, 0);
    addParam("The user name to use for login", kUser, 'u', kArgRequired);
    addParam("The password to use for login", kPass, 'p', kArgRequired);
    addParam("Read commands from input file", kFile, 'f', kArgRequired);
}

CPloverctlOptions::~CPloverctlOptions() = default;

void CPloverctlOptions::applyProductDefaults(const std::string& program) {
    const size_t slash = program.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
    if (name.empty())
        return;
    for (const CProduct& product : kProducts) {
        if (!hlx::equalsNoCase(name, product.name) && !hlx::equalsNoCase(name, std::string(product.name) + ".exe"))
            continue;
        // Defaults only: a port or time-out given on the command line stays, as --help offers them.
        if (get(kPort, std::string()).empty())
            set(kPort, product.port);
        if (*product.timeout != '\0' && get(kTimeout, std::string()).empty())
            set(kTimeout, product.timeout);
        set(kAppName, product.title);
        return;
    }
}

void CPloverctlOptions::printUsage(std::ostream& out) const {
    const std::string title = this->title();
    out << "Command line utility for the " << title << " server, version " << kVersion << " build sha " << kBuild
        << "\n"
        << "\n"
        << "Use this program to communicate with a " << title << " server.\n"
        << "\n"
        << "Command line arguments:\n"
        << usage() << "\n"
        << "This program can be run interactively or in batch mode using stdin/stdout.\n"
        << "\n"
        << "Press [ENTER] on a new line to send the command sequence when running in interactive mode.\n"
        << "\n"
        << "Refer to the server's documentation for a list of commands recognized by " << title << ".\n"
        << "\n";
}

uint32_t CPloverctlOptions::timeoutSeconds() const {
    return hlx::CNumberConversion::toULong(get(kTimeout, kDefaultTimeout));
}

uint16_t CPloverctlOptions::queryPort() const {
    // Refused beyond 16 bits rather than cut: 65605 must not ask port 69.
    return hlx::CNumberConversion::toUShort(get(kPort, kDefaultPort));
}
