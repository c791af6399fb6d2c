/*
 * Turns the command line into one service object and runs it on the console or as a service. A
 * parse error returns 1 and a help or version request returns 0, both before a controller exists.
 * Otherwise the working folder is set first, then the service is built and run.
 */
#include "CTFTPController.h"
#include "CTFTPKestrel.h"
#include "extended/CServiceArgParser.h"
#include "extended/guarded_main.h"
#include "platform/process.h"
#include "standard/CException.h"

#include <ace/OS_main.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    // "/opt/kestreld" gives "/opt"; "/kestreld" has its only slash at 0, where substr would give
    // an empty string, so the root is named outright.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void printBanner(const CServiceArgParser& parser) {
    std::cout << "\n"
              << CTFTPKestrel::kMaker << " TFTP service version " << CTFTPKestrel::kVersion << "\n"
              << "\n"
              << "Build type:\tRetail\n"
              << "Build sha:\t" << CTFTPKestrel::kBuild << "\n"
              << "\n"
              << "Command line arguments:\n"
              << "\n"
              << parser.usage() << std::endl;
}

int runProgram(int argc, char** argv) {
    const std::string folder = folderOf(hlx::platform::executablePath());
    std::string configPath = folder + "/kestreld.conf";

    CServiceArgParser parser;
    try {
        parser.parse(argc, argv);
    } catch (const hlx::CException& e) {
        std::cerr << e.text() << std::endl;
        return 1;
    }
    if (parser.exists(CServiceArgParser::kVersion) || parser.exists(CServiceArgParser::kHelp)) {
        printBanner(parser);
        return 0;
    }
    if (parser.exists(CServiceArgParser::kConfig))
        configPath = parser.get(CServiceArgParser::kConfig);

    // A relative configuration path and the plug-ins' relative settings resolve against the program's folder.
    if (::chdir(folder.c_str()) != 0)
        std::cerr << "Cannot set working directory to '" << folder << "', attempting to continue" << std::endl;

    // Built after the folder change, since the controller's constructor already hands configPath
    // to the configuration.
    CTFTPKestrel service("", "", configPath);
    // Must precede the run, which reads the seconds once, just before it enters the engine.
    service.controller().setAutoShutdown(parser.autoShutdownSeconds());
    return parser.exists(CServiceArgParser::kNodaemon) ? service.consoleRun() : service.serviceRun();
}

} // namespace

int ACE_TMAIN(int argc, ACE_TCHAR* argv[]) {
    return hlx::guardedMain([&] { return runProgram(argc, argv); });
}
