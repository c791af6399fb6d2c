// libFuzzer target of the console's condition grammar: a user's "where" text on the policy table is
// refused, on one line, with one of the grammar's two reasons, or printed as a condition that the
// grammar accepts again and prints as itself.
//
// Input: the where text.

#include "rconsole_database/CConsoleCondition.h"
#include "rconsole_database/CRecordColumns.h"
#include "standard/CException.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

const char* const kLocation = "CCmdSelectPersistent::execute";

const CRecordColumns& policyColumns() {
    static const CRecordColumns columns("policy", {"PK", "DATA", "NAME", "DESCRIPTION", "ENABLED", "OID", "MOD_TIME"},
                                        true);
    return columns;
}

bool startsWith(const std::string& text, const char* start) {
    return text.rfind(start, 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string where(reinterpret_cast<const char*>(data), size);
    std::string printed;
    try {
        printed = CConsoleCondition::compile(where, policyColumns(), kLocation);
    } catch (hlx::CException& e) {
        const std::string reason = e.reason().formatted();
        check(e.message().formatted() == "Cannot process query.");
        check(e.where() == kLocation);
        check(startsWith(reason, "Unsupported 'where' clause near '") || startsWith(reason, "Unknown column '"));
        check(reason.find_first_of("\n\r") == std::string::npos);
        return 0;
    }
    std::string again;
    try {
        again = CConsoleCondition::compile(printed, policyColumns(), kLocation);
    } catch (hlx::CException&) {
        check(false);
    }
    check(again == printed);
    return 0;
}
