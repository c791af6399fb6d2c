#pragma once

#include <stdexcept>
#include <string>

// A failure reported by SQLite: its extended result code and its text. It never leaves the plug-in:
// the facade turns it into the database exception its caller expects.
class CSQLiteError : public std::runtime_error {
public:
    CSQLiteError(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}
    int code() const { return m_code; }
    // The file at the database's path is no longer the one the connection opened.
    bool fileMoved() const;

private:
    int m_code;
};
