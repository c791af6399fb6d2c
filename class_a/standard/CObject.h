#pragma once

#include <string>

namespace hlx {

// Base of every value that has a text form and can be read back from it.
class CObject {
public:
    virtual ~CObject() = default;

    // The same text for every object, as the system has always reported it.
    virtual std::string className() const;

    virtual bool fromString(const std::string& text) = 0;
    virtual std::string string() const = 0;

    virtual bool assign(const std::string& text) { return fromString(text); }
    virtual std::string toString() const { return string(); }
};

} // namespace hlx
