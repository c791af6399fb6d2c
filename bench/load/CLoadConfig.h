#pragma once

#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <string>

namespace bench {

// What tftp-load was asked to do, read from its command line.
struct CLoadConfig {
    sockaddr_in server{};
    bool upload = false;
    // May hold "%d", replaced by the transfer's index.
    std::string nameTemplate;
    std::string expectPath;
    uint64_t count = 1;
    uint64_t concurrency = 1;
    std::optional<uint32_t> blksize;
    bool tsize = false;
    std::optional<uint32_t> timeoutOption;
    std::chrono::milliseconds retry{1000};
    uint32_t retries = 5;
    std::optional<uint64_t> vanishAfter;
    bool json = false;

    std::string nameOf(uint64_t index) const;

    // Throws std::invalid_argument with the reason when the command line is not usable.
    static CLoadConfig parse(int argc, char** argv);
    static const char* usage();
};

} // namespace bench
