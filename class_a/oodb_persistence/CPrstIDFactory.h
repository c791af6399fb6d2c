#pragma once

#include <string>

class CDBResultList;
class CPrstID;
class CPrstSimpleID;

// Makes the identities of objects loaded or created through a database proxy.
class CPrstIDFactory {
public:
    virtual ~CPrstIDFactory();

    // A new identity of the class with the records attached by prototype; the caller owns it.
    CPrstID* create(const std::string& className, bool complex, const CPrstSimpleID& topLevel,
                    const CDBResultList& records) const;
};
