#pragma once

#include "standard/CHexStore.h"

#include <string>

// Base64 of RFC 4648: the standard alphabet, '=' padding, no line breaks.
class CBase64 {
public:
    CBase64() = default;
    virtual ~CBase64() = default;

    static std::string encode(const hlx::CHexStore& bytes);
    // Padding does not end the text: each group of four decodes on its own.
    static hlx::CHexStore decode(const std::string& text);
};
