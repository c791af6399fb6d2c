#pragma once

#include "oodb_persistence/CPrstID.h"

#include <memory>
#include <string>

class CDBResultList;

// Makes the identity of an object loaded or created through a DB proxy: each record becomes the
// simple id of its own prototype.
class CPrstIDFactory {
public:
    virtual ~CPrstIDFactory();
    std::unique_ptr<CPrstID> create(const std::string& className, bool complex, const CPrstSimpleID& topLevel,
                                    const CDBResultList& records) const;
};
