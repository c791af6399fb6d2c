#include "standard/CException.h"
#include "standard/CNumberConversion.h"
#include "standard/CVariantConversion.h"
#include "standard/hlx_text.h"

#include <cctype>

namespace hlx {

namespace {
using T = CVariantType;
using S = CVariantSubType;

// As atoi reads a port: leading white space, one sign, digits up to the first other character.
// Large values are capped, which keeps them out of range without overflowing.
int64_t atoiPort(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), 1000000);
    return negative ? -value : value;
}
} // namespace

void CVariantConversion::assign(const CVariantType& type, std::string text, CVariant& variant) {
    if (type.type() == T::kUnknown)
        _guess(std::move(text), variant);
    else
        CVariant::_require(type, std::move(text), variant);
}

void CVariant::_require(const CVariantType& type, std::string text, CVariant& variant) {
    bool (*recognizer)(std::string, CVariant&) = nullptr;
    const char* reason = nullptr;
    switch (type.type()) {
    case T::kIPAddress:
        recognizer = &CVariantConversion::_tryIPAddress;
        reason = "Value '%1' is not an ip address.";
        break;
    case T::kBoolean:
        recognizer = &CVariantConversion::_tryBoolean;
        reason = "Value '%1' is not a boolean value.";
        break;
    case T::kTime:
        recognizer = &CVariantConversion::_tryTime;
        reason = "Value '%1' is not a time value.";
        break;
    case T::kString:
        ltrim(text, '"');
        rtrim(text, '"');
        variant.m_text = std::move(text);
        variant._setTags(T::kString);
        return;
    case T::kByteSequence:
        recognizer = &CVariantConversion::_tryHexstore;
        reason = "Value '%1' is not a byte sequence.";
        break;
    case T::kInteger:
    case T::kUInteger:
        recognizer = &CVariantConversion::_tryNumber;
        reason = "Value '%1' is not an integer.";
        break;
    case T::kEndpoint:
        recognizer = &CVariantConversion::_tryEndpoint;
        reason = "Value '%1' is not an endpoint.";
        break;
    default:
        HLX_THROW_STATIC("CVariant::_require", HLX_MSG("Cannot assign variant from text."),
                         HLX_MSG("Unknown data type hint '%1'.").push(type.string()));
    }
    if (!recognizer(text, variant))
        HLX_THROW_STATIC("CVariant::_require", HLX_MSG("Cannot assign variant from text."), HLX_MSG(reason).push(text));
}

// The first recognizer that takes the text decides; one that fails on a text of its shape only
// passes it on, so "re-install" stays a string.
void CVariantConversion::_guess(std::string text, CVariant& variant) {
    if (text.empty())
        HLX_THROW_STATIC("CVariantConversion::_guess", HLX_MSG("Cannot interpret variant."),
                         HLX_MSG("Type cannot be deduced from an empty value."));
    static bool (*const recognizers[])(std::string, CVariant&) = {
        &_tryQuotedString, &_tryBoolean, &_tryIPAddress, &_tryEndpoint,
        &_tryNumber,       &_tryTime,    &_tryHexstore,  &_tryFunctionName,
    };
    for (auto recognizer : recognizers) {
        try {
            if (recognizer(text, variant))
                return;
        } catch (const CException&) {
        }
    }
    variant.m_text = std::move(text);
    variant._setTags(T::kString);
}

bool CVariantConversion::_tryQuotedString(std::string text, CVariant& variant) {
    if (text.empty() || text.front() != '"' || text.back() != '"')
        return false;
    ltrim(text, '"');
    rtrim(text, '"');
    variant.m_text = std::move(text);
    variant._setTags(T::kString);
    return true;
}

bool CVariantConversion::_tryBoolean(std::string text, CVariant& variant) {
    bool value;
    if (equalsNoCase(text, "true"))
        value = true;
    else if (equalsNoCase(text, "false"))
        value = false;
    else
        return false;
    variant.m_flag = value;
    variant._setTags(T::kBoolean);
    return true;
}

bool CVariantConversion::_tryIPAddress(std::string text, CVariant& variant) {
    ltrimSet(text, "[ \t");
    rtrimSet(text, "] \t");
    if (!CIPAddress::isAddress(text))
        return false;
    const CIPAddress address(text);
    const CVariantSubType subtype = S::type(address.type());
    variant.m_address = address;
    variant._setTags(T::kIPAddress, subtype);
    return true;
}

// Numeric addresses only: host names are not looked up here.
bool CVariantConversion::_tryEndpoint(std::string text, CVariant& variant) {
    if (text.find(':') == std::string::npos)
        return false;
    rtrimSet(text, " \t");
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string portPart = text.substr(colon + 1);
    if (portPart.empty())
        return false;
    const int64_t port = atoiPort(portPart);
    if (port == 0 ? portPart[0] != '0' : port < 1 || port > 65535)
        return false;
    CVariant scratch;
    if (!_tryIPAddress(text.substr(0, colon), scratch))
        return false;
    CEndpoint endpoint(variant.m_endpoint);
    endpoint.ip_address(scratch.m_address);
    endpoint.port(static_cast<uint16_t>(port));
    variant.m_endpoint = endpoint;
    variant._setTags(T::kEndpoint);
    return true;
}

bool CVariantConversion::_tryNumber(std::string text, CVariant& variant) {
    const CNumberConversion number(text);
    if (!number.isValid())
        return false;
    if (number.isSigned()) {
        const uint64_t magnitude = number.value();
        variant.m_integer = static_cast<int64_t>(number.isNegative() ? UINT64_C(0) - magnitude : magnitude);
        variant._setTags(T::kInteger);
    } else {
        variant.m_uinteger = number.value();
        variant._setTags(T::kUInteger);
    }
    return true;
}

bool CVariantConversion::_tryTime(std::string text, CVariant& variant) {
    CTimeT time;
    if (!time.set(text))
        return false;
    variant.m_time = time;
    variant._setTags(T::kTime);
    return true;
}

// Read into a scratch store, so that a bad digit leaves the variant as it was.
bool CVariantConversion::_tryHexstore(std::string text, CVariant& variant) {
    if (text.size() < 3 || text[0] == '-' || text[1] == '-' || text[2] != '-')
        return false;
    CHexStore bytes(variant.m_bytes);
    try {
        bytes = text;
    } catch (const CException&) {
        return false;
    }
    variant.m_bytes = bytes;
    variant._setTags(T::kByteSequence);
    return true;
}

bool CVariantConversion::_tryFunctionName(std::string text, CVariant& variant) {
    if (text.size() < 2 || text[0] != '$')
        return false;
    variant.m_text = std::move(text);
    variant._setTags(T::kString, S::kFunctionName);
    return true;
}

} // namespace hlx
