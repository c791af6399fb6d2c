#pragma once

#include <cstddef>
#include <string>

// The name of a boot protocol, such as "dhcpv4": a string of its own type, so that a column of boot
// protocols gets its own converters.
class CPrstBootProto : public std::string {
public:
    CPrstBootProto(const char* name);
    // The substring of the text.
    CPrstBootProto(const std::string& text, size_t position, size_t length);
    CPrstBootProto(const CPrstBootProto& other) = default;
    CPrstBootProto& operator=(const CPrstBootProto& other) = default;
    virtual ~CPrstBootProto();
};
