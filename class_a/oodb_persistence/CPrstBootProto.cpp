/*
 * Builds the string base of a boot protocol name from a C string or from part of a text.
 */
#include "oodb_persistence/CPrstBootProto.h"

// A null name becomes the empty string, because constructing a std::string from null is undefined.
CPrstBootProto::CPrstBootProto(const char* name) : std::string(name != nullptr ? name : "") {}

// A position past the end of the text throws std::out_of_range; a length that runs past it is cut
// there.
CPrstBootProto::CPrstBootProto(const std::string& text, size_t position, size_t length)
    : std::string(text, position, length) {}

CPrstBootProto::~CPrstBootProto() = default;
