#pragma once

#include "standard/CException.h"

// Base of every failure of the persistence framework: a handler catches all of them through it.
// Its clone is the plain CException one.
class CPrstBaseException : public hlx::CException {
public:
    CPrstBaseException() = default;
    CPrstBaseException(const hlx::CException& other) : hlx::CException(other) {}
    ~CPrstBaseException() override;
};

// One failure group of the framework; N only makes the type distinct, and stacked copies keep it.
// The kinds: 1 precompiled statements that cannot be opened, 2 incompatible types in a select, 3 a
// database that cannot be created or opened, 5 objects that cannot be initialised, 10 a method of
// another kind of link, 11 link caches that are empty or indexed out of range, 14 lookups that find
// nothing, 15 invalid values or objects, 16 clones of the wrong prototype, 18 failed downcasts.
template <int N>
class CPrstException : public CPrstBaseException {
public:
    CPrstException() = default;
    CPrstException(const hlx::CException& other) : CPrstBaseException(other) {}
    ~CPrstException() override = default;

    hlx::CException* clone() const override { return new CPrstException(*this); }
};
