#include "CCommandReader.h"
#include "CPloverctlClient.h"
#include "CPloverctlOptions.h"
#include "extended/guarded_main.h"
#include "platform/terminal.h"
#include "rconsole_base/CExNoResponse.h"
#include "standard/CEndpoint.h"
#include "standard/CException.h"
#include "standard/hlx_text.h"

#include <ace/OS_main.h>
#include <cerrno>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

using Options = CPloverctlOptions;

int fail(const hlx::CException& e) {
    std::cerr << e.text() << std::endl;
    return 1;
}

// Connected and logged in: the requests of the command line, else those of the file or standard input.
void sendRequests(const Options& options, CPloverctlClient& client, std::ifstream& file) {
    if (options.exists(Options::kExecute)) {
        const auto [first, last] = options.equal_range(Options::kExecute);
        for (auto it = first; it != last; ++it)
            if (!client.submit(hlx::process_control_chars(it->second)))
                return;
        return;
    }
    const CCommandReader::source_t source = file.is_open()                            ? CCommandReader::kFile
                                            : hlx::platform::isTerminal(STDIN_FILENO) ? CCommandReader::kTerminal
                                                                                      : CCommandReader::kPipe;
    CCommandReader reader(file.is_open() ? static_cast<std::istream&>(file) : std::cin, source);
    std::string block;
    while (reader.next(block) && client.submit(block)) {
    }
}

int runProgram(int argc, char** argv) {
    Options options;
    try {
        options.parse(argc, argv);
    } catch (const hlx::CException& e) {
        return fail(e);
    }
    options.applyProductDefaults(argc > 0 ? argv[0] : "");
    if (options.exists(Options::kHelp)) {
        options.printUsage(std::cout);
        return 0;
    }
    uint32_t timeout = 0;
    uint16_t port = 0;
    try {
        timeout = options.timeoutSeconds();
        port = options.queryPort();
    } catch (const hlx::CException& e) {
        return fail(e);
    }
    CPloverctlClient client(options.title(), port, port, timeout);
    if (options.exists(Options::kPass))
        client.setPassword(options.get(Options::kPass));
    if (options.exists(Options::kUser))
        client.setUser(options.get(Options::kUser));
    client.setNoHeader(options.exists(Options::kNoheader));

    std::ifstream file;
    if (options.exists(Options::kFile)) {
        const std::string& name = options.get(Options::kFile);
        errno = 0;
        file.open(name);
        if (!file.is_open()) {
            std::cerr << "Cannot open input file '" << name << "'. ("
                      << hlx::CException::errorText(static_cast<uint32_t>(errno)) << ")." << std::endl;
            return 1;
        }
    }
    try {
        const bool loggedIn = options.exists(Options::kDirect)
                                  ? client.directConnect(hlx::CEndpoint(options.get(Options::kDirect)))
                                  : client.connect(options.server());
        if (!loggedIn)
            return 1;
        sendRequests(options, client, file);
    } catch (const CExNoResponse& e) {
        // Where it asked: the port of the server text, --port, or the product's.
        const hlx::CEndpoint& asked = client.queriedEndpoint();
        std::cerr << e.text() << "\nAsked " << asked.ip_address().string() << ", UDP port " << asked.port() << "."
                  << std::endl;
        return 1;
    } catch (const hlx::CException& e) {
        return fail(e);
    }
    return client.failed() ? 1 : 0;
}

} // namespace

int ACE_TMAIN(int argc, ACE_TCHAR* argv[]) {
    return hlx::guardedMain([&] { return runProgram(argc, argv); });
}
