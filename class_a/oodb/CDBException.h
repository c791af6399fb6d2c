#pragma once

#include "standard/CException.h"

// Base of every failure of the object database layer: a handler catches all of them through it.
// Its clone is the plain CException one.
class CDBBaseException : public hlx::CException {
public:
    CDBBaseException() = default;
    CDBBaseException(const hlx::CException& other) : hlx::CException(other) {}
    ~CDBBaseException() override;
};

// One failure group of the layer; N only makes the type distinct, so a handler can catch one group.
// The kinds: 1 large objects and statements a proxy cannot open, 2 and 3 field stores and record
// writes, 5 precompiling and thread registration, 7 locks, 12 transactions and sessions, 13 the
// factory facades, 14 lookups that find nothing, 15 unreachable foreign-key records, 16 tag specs.
template <int N>
class CDBException : public CDBBaseException {
public:
    CDBException() = default;
    CDBException(const hlx::CException& other) : CDBBaseException(other) {}
    ~CDBException() override = default;

    hlx::CException* clone() const override { return new CDBException(*this); }
};
