/*
 * Parses the options, runs the load and prints the report, with failures on standard error so that
 * standard output holds only the figures. It exits with 0 when no transfer failed, 1 when some did
 * and 2 when the run itself could not be done.
 */
#include "CLoadConfig.h"
#include "CLoadRunner.h"
#include "common/net.h"

#include <csignal>
#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    bench::CLoadConfig config;
    try {
        config = bench::CLoadConfig::parse(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "tftp-load: " << e.what() << "\n" << bench::CLoadConfig::usage();
        return 2;
    }
    try {
        bench::raiseFileLimit();
        const std::string content = bench::readWholeFile(config.expectPath);
        // The runner keeps references to both, so config and content must live longer than it.
        bench::CLoadRunner runner(config, content);
        const bench::CLoadReport report = runner.run(std::cerr);
        report.print(std::cout, config.json);
        return report.failures() == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "tftp-load: " << e.what() << "\n";
        return 2;
    }
}
