#pragma once

#include "standard/CMessage.h"

#include <cstddef>
#include <string>

// The refusal of a console request's query arguments before the database is touched: "Cannot process
// query." with the reason, raised at the location of the command that checks them.
class CQueryRefusal {
public:
    static constexpr size_t kShownLength = 40;

    [[noreturn]] static void raise(const char* location, const hlx::CMessage& reason);
    // At most kShownLength bytes of the text, control characters escaped: what a refusal quotes of
    // console text, so that a reply or a log line shows it on one line.
    static std::string shown(const std::string& text);
};
