#pragma once

#include "standard/CStringMap.h"

// A table's column declaration: column name to type token. Column names compare without regard
// to letter case, also in a map made or assigned from a case-sensitive one.
class CDBTypeStringMap : public hlx::CStringMap {
public:
    CDBTypeStringMap();
    CDBTypeStringMap(const hlx::CStringMap& other);
    CDBTypeStringMap(const CDBTypeStringMap& other);
    ~CDBTypeStringMap() override;

    // Takes the other's pairs; the names keep comparing without case.
    CDBTypeStringMap& operator=(const hlx::CStringMap& other);
    CDBTypeStringMap& operator=(const CDBTypeStringMap& other);
};
