#pragma once

#include "standard/CException.h"
#include "standard/CVariant.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace varianttest {

using hlx::CException;
using hlx::CVariant;
using hlx::CVariantSubType;
using hlx::CVariantType;

inline CException failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const CException& e) {
        return e;
    }
    ADD_FAILURE() << "nothing thrown";
    return CException();
}

// Type, value and, where it matters, subtype in one text.
inline std::string describe(const CVariant& v) {
    const std::string sub = "/" + v.subtype().string();
    switch (v.type().type()) {
    case CVariantType::kUnknown:
        return "unknown";
    case CVariantType::kIPAddress:
        return "ip:" + v.ipaddress(CVariantSubType::kIPv4, true).string() + sub;
    case CVariantType::kBoolean:
        return v.boolean() ? "true" : "false";
    case CVariantType::kTime:
        return "time:" + std::to_string(v.time().value());
    case CVariantType::kString:
        return "str:" + v.string() + sub;
    case CVariantType::kByteSequence:
        return "bytes:" + v.hexstore().string();
    case CVariantType::kInteger:
        return "int:" + std::to_string(v.integer());
    case CVariantType::kEndpoint:
        return "ep:" + v.endpoint().string();
    default:
        return "uint:" + std::to_string(v.uinteger());
    }
}

inline CVariant text(const char* value) {
    return CVariant(CVariantType::kString, value);
}

} // namespace varianttest
