/*
 * Serves one file, read whole into memory, at the endpoint from the command line, and exits with 0
 * when the server's run ends, 1 on an exception and 2 on wrong usage.
 */
#include "CNullServer.h"
#include "common/net.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    std::optional<sockaddr_in> listen;
    std::string file;
    // Five words leave room for two option pairs; naming one option twice leaves the other unset,
    // which the check after the loop catches.
    bool usable = argc == 5;
    for (int i = 1; usable && i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        if (option == "--listen")
            listen = bench::parseEndpoint(argv[i + 1]);
        else if (option == "--file")
            file = argv[i + 1];
        else
            usable = false;
    }
    if (!usable || !listen || file.empty()) {
        std::cerr << "usage: tftp-null --listen ADDRESS:PORT --file FILE\n";
        return 2;
    }
    try {
        bench::raiseFileLimit();
        bench::CNullServer server(*listen, bench::readWholeFile(file));
        server.run();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "tftp-null: " << e.what() << "\n";
        return 1;
    }
}
