#include "extended/CServiceArgParser.h"

#include "standard/CException.h"
#include "standard/CNumberConversion.h"

CServiceArgParser::CServiceArgParser() {
    addParam("Show version information", kVersion, 'v', kArgOptional);
    addParam("Show help information", kHelp, 'h', kArgOptional);
    addParam("Be extra quiet", kQuiet, 'q', kArgNone);
    addParam("Specify an alternate config file", kConfig, 'c', kArgRequired);
    addParam("Run in the foreground; don't become a daemon", kNodaemon, kArgNone);
    addParam("Fully qualified path name of an alternate pid file", kPidfile, kArgRequired);
    addParam("Shut down after the given number of seconds", kAutoShutdown, kArgRequired);
}

CServiceArgParser::~CServiceArgParser() = default;

void CServiceArgParser::parse(int argc, char** argv) {
    hlx::CArgParser::parse(argc, argv);
    if (!exists(kAutoShutdown))
        return;
    const std::string& value = get(kAutoShutdown);
    bool valid = !value.empty();
    try {
        if (valid)
            hlx::CNumberConversion::toULong(value);
    } catch (const hlx::CNumberConversionException&) {
        valid = false;
    }
    if (!valid)
        HLX_THROW("CServiceArgParser::parse", HLX_MSG("Error parsing command line arguments."),
                  HLX_MSG("Parameter '%1' needs a number of seconds, not '%2'.").push(kAutoShutdown).push(value));
}

uint32_t CServiceArgParser::autoShutdownSeconds() const {
    return getULong(kAutoShutdown, 0);
}
