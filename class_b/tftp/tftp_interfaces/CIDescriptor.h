#pragma once

#include <string>

// One open file of a descriptor manager. The engine never looks inside: it only hands the
// descriptor back to the manager that made it, which owns it until close.
class CIDescriptor {
public:
    virtual const std::string& fileName() const = 0;
    virtual ~CIDescriptor();
};
