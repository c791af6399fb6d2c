#pragma once

#include <cstdint>

class CDBDataPtr;
class CDBResultClone;
class CDBResultPrototype;

// Makes the records of a prototype; every prototype embeds one.
class CDBResultCloneFactory {
public:
    virtual ~CDBResultCloneFactory();

    // A new record of the prototype, owned by the caller and held by nothing yet: the prototype's
    // values, "0" under "PK", a clone of the prototype's large-object map when it has one, and one
    // foreign-key value per foreign-key class, whose column reads -1. The kind is for the factories
    // of back ends; records have no parent, so the parent is not used.
    virtual CDBResultClone* create(CDBResultPrototype* prototype, int32_t kind, CDBResultClone* parent,
                                   const CDBDataPtr& data);
};
