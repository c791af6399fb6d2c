#pragma once

class CPrstUserBase;

// The registration policy of the persistent object pointers: nothing is registered.
class CPrstSTRegistrationPolicy {
public:
    CPrstSTRegistrationPolicy() = default;
    virtual ~CPrstSTRegistrationPolicy();
    void hook(CPrstUserBase*) {}
    void unhook() {}
};
