#pragma once

#include "extended/CLogTarget.h"

namespace hlx {

// Discards every message.
class CNullTarget : public CLogTarget {
public:
    CNullTarget() : CLogTarget("null") {}
    ~CNullTarget() override;

    void reconfigure(std::string setting) override {}
    void output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName, std::string module,
                uint32_t facility, uint32_t severity, int32_t number, int32_t reasonNumber, std::string text) override {
    }
    bool showsLines() const override { return false; }
};

} // namespace hlx
