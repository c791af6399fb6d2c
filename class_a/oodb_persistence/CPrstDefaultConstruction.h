#pragma once

class CPrstController;
class CPrstID;

// Whether a user-class prototype can make an object of T without a given one. A class that can
// specialises this with exists = true and a create that makes a new, not persistent object from the
// controller (and the id, for the classes that take it).
template <class T>
struct CPrstDefaultConstruction {
    static constexpr bool exists = false;
    static T* create(CPrstController*, const CPrstID&) { return nullptr; }
};
