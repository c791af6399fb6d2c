#include "CLoadConfig.h"

#include "common/net.h"
#include "common/tftp_wire.h"

#include <stdexcept>
#include <string_view>

namespace bench {
namespace {

uint64_t number(std::string_view option, std::string_view text, uint64_t low, uint64_t high) {
    const auto value = parseNumber(text, high);
    if (!value || *value < low)
        throw std::invalid_argument(std::string(option) + " needs a number from " + std::to_string(low) + " to " +
                                    std::to_string(high) + ", not \"" + std::string(text) + "\"");
    return *value;
}

} // namespace

const char* CLoadConfig::usage() {
    return "usage: tftp-load --server ADDRESS:PORT (--get NAME | --put NAME) --expect FILE\n"
           "                 [--count N=1] [--concurrency C=1] [--blksize B] [--tsize] [--timeout-option S]\n"
           "                 [--retry-ms T=1000] [--retries R=5] [--vanish-after K] [--json]\n"
           "NAME may hold \"%d\", replaced by the transfer's index.\n";
}

std::string CLoadConfig::nameOf(uint64_t index) const {
    std::string name = nameTemplate;
    const std::string text = std::to_string(index);
    for (size_t at = name.find("%d"); at != std::string::npos; at = name.find("%d", at + text.size()))
        name.replace(at, 2, text);
    return name;
}

CLoadConfig CLoadConfig::parse(int argc, char** argv) {
    CLoadConfig config;
    bool haveServer = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const auto value = [&]() -> std::string_view {
            if (i + 1 >= argc)
                throw std::invalid_argument(std::string(option) + " needs a value");
            return argv[++i];
        };
        if (option == "--server") {
            const auto endpoint = parseEndpoint(value());
            if (!endpoint)
                throw std::invalid_argument("--server needs ADDRESS:PORT, not \"" + std::string(argv[i]) + "\"");
            config.server = *endpoint;
            haveServer = true;
        } else if (option == "--get" || option == "--put") {
            if (!config.nameTemplate.empty())
                throw std::invalid_argument("give one of --get and --put, once");
            config.upload = option == "--put";
            config.nameTemplate = value();
            if (config.nameTemplate.empty())
                throw std::invalid_argument(std::string(option) + " needs a file name");
        } else if (option == "--expect") {
            config.expectPath = value();
        } else if (option == "--count") {
            config.count = number(option, value(), 1, UINT32_MAX);
        } else if (option == "--concurrency") {
            config.concurrency = number(option, value(), 1, 1000000);
        } else if (option == "--blksize") {
            config.blksize = static_cast<uint32_t>(number(option, value(), 8, maxBlksize));
        } else if (option == "--tsize") {
            config.tsize = true;
        } else if (option == "--timeout-option") {
            config.timeoutOption = static_cast<uint32_t>(number(option, value(), 1, 255));
        } else if (option == "--retry-ms") {
            config.retry = std::chrono::milliseconds(number(option, value(), 1, 3600000));
        } else if (option == "--retries") {
            config.retries = static_cast<uint32_t>(number(option, value(), 0, 1000));
        } else if (option == "--vanish-after") {
            config.vanishAfter = number(option, value(), 0, UINT64_MAX);
        } else if (option == "--json") {
            config.json = true;
        } else {
            throw std::invalid_argument("unknown option \"" + std::string(option) + "\"");
        }
    }
    if (!haveServer)
        throw std::invalid_argument("--server is missing");
    if (config.nameTemplate.empty())
        throw std::invalid_argument("--get or --put is missing");
    if (config.expectPath.empty())
        throw std::invalid_argument("--expect is missing");
    return config;
}

} // namespace bench
