#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CIDBFacade;

// What the persistence tests ask of the recording database plug-in, which stands in front of the
// real back end: the calls its facades received, and refusals on demand. Operations are named as in
// CIDBFacade; "createFacade" counts the facades made.
class CIFacadeRecorder {
public:
    virtual ~CIFacadeRecorder() = default;

    // Calls since the last reset, over every facade of the plug-in.
    virtual int32_t calls(const std::string& operation) = 0;
    // The arguments of the last call, as texts; empty when there was none. The record operations
    // (commitRecord, refreshRecord, rollbackRecord) end with the record's table.
    virtual std::vector<std::string> lastArguments(const std::string& operation) = 0;
    // The arguments of every call since the last reset, in the order of the calls.
    virtual std::vector<std::vector<std::string>> arguments(const std::string& operation) = 0;
    // The operation names in the order of the calls.
    virtual std::vector<std::string> sequence() = 0;
    // From the fromCall-th call that matches on (1: the first), the operation fails without asking
    // the back end, as the back end fails it: a bool operation answers false with a failure stacked,
    // an operation without result throws CDBException<14>. A statement name narrows the refusal to
    // that statement (openStatement, hasStatement, fastSelect, fastSelectNext), a table to the calls
    // on that table (every operation that names one, the record operations by the record's table).
    // An operation that has no such argument, or an unknown operation, throws std::invalid_argument
    // rather than refuse nothing. An empty operation refuses nothing again. One refusal at a time; the
    // matching calls are counted from this call on.
    virtual void refuse(const std::string& operation, const std::string& statement = std::string(),
                        const std::string& table = std::string(), int32_t fromCall = 1) = 0;
    // Forgets the calls; the refusal and its count stay.
    virtual void reset() = 0;
    // The back end's facade behind the index-th of the plug-in's facades that still live, in the order
    // they were made (0: the first); null when there is none. A test reaches the back end's own seams
    // through it.
    virtual CIDBFacade* backEnd(int32_t index) = 0;
};

// The calls of the operation since the last reset whose arguments hold the text.
inline int32_t callsNaming(CIFacadeRecorder& recorder, const std::string& operation, const std::string& text) {
    int32_t count = 0;
    for (const std::vector<std::string>& call : recorder.arguments(operation))
        for (const std::string& argument : call)
            if (argument == text) {
                ++count;
                break;
            }
    return count;
}
