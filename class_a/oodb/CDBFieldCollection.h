#pragma once

#include <map>
#include <string>

class CDBFieldInterface;

// The field interfaces of a precompiled statement by name, in the collection's order; the back end
// supplies the collection.
class CDBFieldCollection {
public:
    using map_t = std::map<std::string, CDBFieldInterface*>;
    using iterator = map_t::iterator;
    using const_iterator = map_t::const_iterator;

    virtual ~CDBFieldCollection();

    virtual iterator begin() = 0;
    virtual iterator end() = 0;
    // end() when the collection has no field of that name.
    virtual iterator find(const std::string& name) = 0;
    // Null when the collection has no field of that name.
    virtual CDBFieldInterface* field(const std::string& name) = 0;
};
