#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the persistence tests ask of the recording database plug-in, which stands in front of the
// real back end: the calls its facades received, and refusals on demand. Operations are named as in
// CIDBFacade; "createFacade" counts the facades made.
class CIFacadeRecorder {
public:
    virtual ~CIFacadeRecorder() = default;

    // Calls since the last reset, over every facade of the plug-in.
    virtual int32_t calls(const std::string& operation) = 0;
    // The arguments of the last call, as texts; empty when there was none.
    virtual std::vector<std::string> lastArguments(const std::string& operation) = 0;
    // The operation names in the order of the calls.
    virtual std::vector<std::string> sequence() = 0;
    // The bool operation answers false without asking the back end, stacking a failure as the back
    // end does; for the statement operations (openStatement, hasStatement, fastSelect) only for that
    // statement name when one is given, and only for that table when one is given. An empty operation
    // refuses nothing again.
    virtual void refuse(const std::string& operation, const std::string& statement = std::string(),
                        const std::string& table = std::string()) = 0;
    // Forgets the calls; the refusal stays.
    virtual void reset() = 0;
};
