#include "oodb_persistence/CPrstFormat.h"

#include "extended/CExceptionFacade.h"
#include "extended/CMasterController.h"
#include "oodb/CDBFieldType.h"
#include "oodb/CDBFormalFieldType.h"
#include "oodb_persistence/CPrstException.h"
#include "security/CAccessRights.h"
#include "standard/CHexStore.h"
#include "standard/CIPAddress.h"
#include "standard/CNumberConversion.h"
#include "standard/CTimeT.h"
#include "standard/hlx_text.h"

namespace {
// The types whose value is one piece even when it holds commas.
bool isListType(int32_t type) {
    switch (type) {
    case CDBFieldType::TYPE_ANY:
    case CDBFieldType::TYPE_STRING:
    case CDBFieldType::TYPE_COBJECT:
    case CDBFieldType::TYPE_HEX_STORE:
    case CDBFieldType::TYPE_ACCESS_RIGHTS:
    case CDBFieldType::TYPE_EXPR:
        return false;
    default:
        return true;
    }
}
} // namespace

CPrstFormat::CPrstFormat(CMasterController* masterController)
    : m_masterController(masterController), m_formatters{
                                                {CDBFieldType::TYPE_ANY, &CPrstFormat::_anyFunc},
                                                {CDBFieldType::TYPE_TIME_STAMP, &CPrstFormat::_timeFunc},
                                                {CDBFieldType::TYPE_TIME, &CPrstFormat::_timeFunc},
                                                {CDBFieldType::TYPE_DATE, &CPrstFormat::_timeFunc},
                                                {CDBFieldType::TYPE_SHORT, &CPrstFormat::_shortFunc},
                                                {CDBFieldType::TYPE_LONG, &CPrstFormat::_longFunc},
                                                {CDBFieldType::TYPE_DOUBLE, &CPrstFormat::_doubleFunc},
                                                {CDBFieldType::TYPE_FLOAT, &CPrstFormat::_floatFunc},
                                                {CDBFieldType::TYPE_STRING, &CPrstFormat::_anyFunc},
                                                {CDBFieldType::TYPE_NUMERIC, &CPrstFormat::_numericFunc},
                                                {CDBFieldType::TYPE_BOOL, &CPrstFormat::_boolFunc},
                                                {CDBFieldType::TYPE_COBJECT, &CPrstFormat::_anyFunc},
                                                {CDBFieldType::TYPE_ULONG, &CPrstFormat::_ulongFunc},
                                                {CDBFieldType::TYPE_USHORT, &CPrstFormat::_ushortFunc},
                                                {CDBFieldType::TYPE_HEX_STORE, &CPrstFormat::_hexStoreFunc},
                                                {CDBFieldType::TYPE_DOMAIN_ID, &CPrstFormat::_longFunc},
                                                {CDBFieldType::TYPE_ACCESS_RIGHTS, &CPrstFormat::_accessRightsFunc},
                                                {CDBFieldType::TYPE_ACCESS_ID, &CPrstFormat::_longFunc},
                                                {CDBFieldType::TYPE_IP_ADDRESS, &CPrstFormat::_ipFunc},
                                                {CDBFieldType::TYPE_BOOT_PROTO, &CPrstFormat::_anyFunc},
                                                {CDBFieldType::TYPE_EXPR, &CPrstFormat::_anyFunc},
                                                {CDBFieldType::TYPE_DOMAIN_GROUP_ID, &CPrstFormat::_longFunc},
                                            } {}

CPrstFormat::~CPrstFormat() = default;

std::string& CPrstFormat::execute(std::string& out, const std::string& value, const std::string& typeName) {
    const int32_t type = CDBFormalFieldType(typeName).value();
    const auto it = m_formatters.find(type);
    if (it == m_formatters.end())
        hlx::raise<CPrstException<15>>(HLX_SITE("CPrstFormat::execute"),
                                       HLX_MSG("Unable to format value '%1' of type '%2'.").push(value).push(typeName),
                                       HLX_MSG("Illegal type. Available types are '%1'").push(availableTypes()));
    try {
        out = _format(it->second, type, value);
    } catch (CPrstBaseException& e) {
        e.addToStack(m_masterController != nullptr ? m_masterController->exceptionFacade() : nullptr);
        hlx::raise<CPrstException<15>>(
            HLX_SITE("CPrstFormat::execute"),
            HLX_MSG("Unable to translate value '%1' to required type '%2'.").push(value).push(typeName),
            HLX_MSG("Illegal value."));
    }
    return out;
}

// A name that is no field type at all is refused as one without a formatter.
void CPrstFormat::validateType(const std::string& typeName) {
    int32_t type = CDBFieldType::TYPE_UNKNOWN;
    try {
        type = CDBFormalFieldType(typeName).value();
    } catch (hlx::CException&) {
    }
    if (m_formatters.count(type) == 0)
        hlx::raise<CPrstException<15>>(HLX_SITE("CPrstFormat::validateType"),
                                       HLX_MSG("Illegal type '%1'.").push(typeName),
                                       HLX_MSG("Available types are '%1'.").push(availableTypes()));
}

std::string CPrstFormat::availableTypes() const {
    std::string names;
    for (const auto& [type, formatter] : m_formatters)
        names += (names.empty() ? "" : ", ") + CDBFormalFieldType(type).string();
    return names;
}

// Every piece between commas, empty ones included, so that none escapes its check.
std::string CPrstFormat::_format(formatter_t formatter, int32_t type, const std::string& value) {
    if (!isListType(type))
        return (this->*formatter)(value);
    std::string result;
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        result += (this->*formatter)(value.substr(start, comma - start));
        if (comma == std::string::npos)
            return result;
        result += ',';
        start = comma + 1;
    }
}

std::string CPrstFormat::_anyFunc(const std::string& text) {
    return text;
}

std::string CPrstFormat::_timeFunc(const std::string& text) {
    hlx::CTimeT time;
    if (!time.set(text))
        hlx::raise<CPrstException<15>>(HLX_SITE("CPrstFormat::_timeFunc"),
                                       HLX_MSG("Cannot deserialize time value '%1'.").push(text),
                                       HLX_MSG("Invalid value."));
    return std::to_string(time.value());
}

std::string CPrstFormat::_shortFunc(const std::string& text) {
    hlx::CNumberConversion::toShort(text);
    return text;
}

std::string CPrstFormat::_longFunc(const std::string& text) {
    hlx::CNumberConversion::toLong(text);
    return text;
}

std::string CPrstFormat::_doubleFunc(const std::string& text) {
    hlx::CNumberConversion::toDouble(text);
    return text;
}

std::string CPrstFormat::_floatFunc(const std::string& text) {
    hlx::CNumberConversion::toFloat(text);
    return text;
}

std::string CPrstFormat::_numericFunc(const std::string& text) {
    hlx::CNumberConversion::toInt64(text);
    return text;
}

std::string CPrstFormat::_boolFunc(const std::string& text) {
    if (hlx::equalsNoCase(text, "true"))
        return "1";
    if (hlx::equalsNoCase(text, "false"))
        return "0";
    hlx::raise<CPrstException<15>>(HLX_SITE("CPrstFormat::_boolFunc"),
                                   HLX_MSG("Cannot deserialize boolean value '%1'.").push(text),
                                   HLX_MSG("Invalid value."));
}

std::string CPrstFormat::_ulongFunc(const std::string& text) {
    hlx::CNumberConversion::toULong(text);
    return text;
}

std::string CPrstFormat::_ushortFunc(const std::string& text) {
    hlx::CNumberConversion::toUShort(text);
    return text;
}

std::string CPrstFormat::_hexStoreFunc(const std::string& text) {
    hlx::CHexStore(text, "-");
    return text;
}

std::string CPrstFormat::_accessRightsFunc(const std::string& text) {
    CAccessRights rights;
    rights.fromString(text);
    return std::to_string(rights.mask());
}

std::string CPrstFormat::_ipFunc(const std::string& text) {
    return hlx::CIPAddress(text).string();
}
