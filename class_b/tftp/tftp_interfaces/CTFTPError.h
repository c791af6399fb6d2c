#pragma once

#include <cstdint>
#include <string>

// A TFTP error code as ERROR packets carry it, with the name the logs show.
class CTFTPError {
public:
    enum : uint32_t {
        undefined = 0,
        fileNotFound = 1,
        accessDenied = 2,
        diskFull = 3,
        illegalOpcode = 4,
        unknownTid = 5,
        fileExists = 6,
        noSuchUser = 7,
        optionNegotiation = 8,
        noError = 255,
    };

    CTFTPError() = default;
    CTFTPError(uint32_t code) : m_code(code) {}

    uint32_t code() const { return m_code; }
    // "file not found", "access_denied", ...; a code without a name gives its decimal number.
    std::string text() const;

    // The code a client gets when a file operation failed with this errno value.
    static CTFTPError fromSystemError(uint32_t systemError);

    bool operator==(const CTFTPError& other) const { return m_code == other.m_code; }
    bool operator!=(const CTFTPError& other) const { return m_code != other.m_code; }

private:
    uint32_t m_code = noError;
};
