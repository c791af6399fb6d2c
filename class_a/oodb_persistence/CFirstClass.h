#pragma once

#include <cstdint>
#include <type_traits>

// The mark of a secured first-class class: its objects carry a unique object id that a read refusal
// names. A class derives from it once (its subclasses inherit the mark); every other class names its
// objects 0.
class CPrstSecuredFirstClass {
protected:
    ~CPrstSecuredFirstClass() = default;
};

template <class X>
constexpr int kPrstFirstClass = std::is_base_of_v<CPrstSecuredFirstClass, X> ? 1 : 0;

// Asks any persistent class for the unique id of an object: the object's own for secured first-class
// classes (FIRST 1), 0 for the others, which are not asked at all.
template <class X, int FIRST = kPrstFirstClass<X>>
class CFirstClass {
public:
    explicit CFirstClass(const X* object) : m_object(object) {}
    virtual ~CFirstClass() = default;

    int32_t uniqueID() const {
        if constexpr (FIRST == 1)
            return m_object->uniqueID();
        else
            return 0;
    }

private:
    const X* m_object;
};
