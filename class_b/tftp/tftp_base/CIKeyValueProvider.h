#pragma once

#include "standard/CMultiVariant.h"

#include <string>

// A source of stored values for the rule function $DB.KEYVALUE(), supplied by a host that has a
// database. This service has none of its own.
class CIKeyValueProvider {
public:
    virtual ~CIKeyValueProvider();

    // Appends the value stored for the three texts, given in the order of the rule's arguments.
    virtual void keyValue(const std::string& first, const std::string& second, const std::string& third,
                          hlx::CMultiVariant& result) = 0;
};
