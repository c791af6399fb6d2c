#pragma once

// Base of the value converters, which move a column's stored form (its text, or a large object) into a
// typed value and back. A converter set holds them by this base; whoever registers them owns them.
class CIPrstConverter {
public:
    virtual ~CIPrstConverter();
};

// Reads a column's stored form into a value. Every converter of the framework returns true: what
// fails is the value class's own reading, which throws.
template <class FROM, class TO>
class CPrstFromConverter : public CIPrstConverter {
public:
    ~CPrstFromConverter() override = default;
    virtual bool convert(const FROM& from, TO& to) = 0;
};

// Writes a value into a column's stored form.
template <class FROM, class TO>
class CPrstToConverter : public CIPrstConverter {
public:
    ~CPrstToConverter() override = default;
    virtual bool convert(const FROM& from, TO& to) = 0;
};
