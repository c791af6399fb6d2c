#pragma once

#include "standard/CMessage.h"
#include "standard/hlx_module.h"
#include "standard/hlx_typename.h"

#include <cstdint>
#include <string>

namespace hlx {

class CIExceptionFacade;
class CMessageStore;

// The one exception type of the system: what failed (message), why (reason), where it was
// raised and with which system error code and severity. Thrown by value, caught by reference;
// see HLX_THROW below for the throw sequence every site uses.
class CException {
public:
    enum severity_t : int32_t {
        info = 1,
        warning = 2,
        error = 4,
        debug = 8,
        audit = 16,
        verbose = 32,
    };
    static constexpr int32_t kAllSeverities = -1;

    CException();
    CException(const CException& other);
    CException& operator=(const CException& other);
    virtual ~CException();

    // Hands a copy to the thread's exception stack, once per exception object; a null stack takes
    // nothing.
    virtual void addToStack(CIExceptionFacade* stack);
    virtual CException* clone() const;

    void setClassName(const std::string& name) { m_className = name; }
    void setFile(const std::string& file) { m_file = file; }
    void setLine(int32_t line) { m_line = line; }
    void setMessage(const CMessage& message) { m_message = message; }
    void setReason(const CMessage& reason) { m_reason = reason; }
    void setModule(const std::string& module) { m_module = module; }
    void setWhere(const std::string& where) { m_where = where; }
    void setErrorCode(uint32_t code) { m_errorCode = code; }
    void setSeverity(severity_t severity) { m_severity = severity; }
    void setObject(const void* object) { m_object = object; }

    const std::string& className() const { return m_className; }
    const std::string& file() const { return m_file; }
    int32_t line() const { return m_line; }
    CMessage& message() { return m_message; }
    const CMessage& message() const { return m_message; }
    // Fills an empty reason from the error code first.
    CMessage& reason();
    const std::string& module() const { return m_module; }
    const std::string& where() const { return m_where; }
    uint32_t errorCode() const { return m_errorCode; }
    severity_t severity() const { return m_severity; }
    int64_t time() const { return m_time; }
    const void* object() const { return m_object; }
    bool stacked() const { return m_stacked; }

    // Class name, file and line.
    std::string origin() const;
    // The message followed by the reason in parentheses, translated when a store is given.
    std::string text(CMessageStore* store = nullptr) const;

    // The severities that a comma-separated list of names gives ("*" and "all" for every one); an unknown
    // name throws.
    static int32_t severityMask(const std::string& list);
    // The same reading without throwing: false, with the first name that is no severity.
    static bool readSeverityMask(const std::string& list, int32_t& mask, std::string& unknown);
    static std::string severityText(int32_t mask);
    static std::string errorText(uint32_t code);

protected:
    void setStacked(bool stacked) { m_stacked = stacked; }

private:
    std::string m_className;
    int32_t m_line = 0;
    std::string m_file;
    CMessage m_message;
    CMessage m_reason;
    std::string m_module;
    std::string m_where;
    uint32_t m_errorCode = 0;
    severity_t m_severity = static_cast<severity_t>(0);
    int64_t m_time = 0;
    const void* m_object = nullptr;
    bool m_stacked = false;
};

// Classifies socket error codes.
class CErrorType {
public:
    virtual ~CErrorType() = default;
    // True when a failed receive or send only means that no data is there now.
    static bool isTimeout(int64_t code);
};

// Where an exception is raised: what the throw sequence records besides the texts.
struct CThrowSite {
    const char* file;
    int32_t line;
    const char* module;
    std::string className;
    const void* object;
    const char* where;
};

// Runs the throw sequence: fills every field in order, then throws a copy by value.
template <class E = CException>
[[noreturn]] void raise(const CThrowSite& site, const CMessage& message, const CMessage& reason,
                        uint32_t errorCode = 0, CException::severity_t severity = CException::error) {
    E e;
    e.setClassName(site.className);
    e.setFile(site.file);
    e.setLine(site.line);
    e.setMessage(message);
    e.setErrorCode(errorCode);
    e.setReason(reason);
    e.setModule(site.module);
    e.setWhere(site.where);
    e.setSeverity(severity);
    e.setObject(site.object);
    throw E(e);
}

} // namespace hlx

// A message or reason text with the module word of the code that raises it.
#define HLX_MSG(text) ::hlx::CMessage((text), HLX_MODULE)

// Throw sites in member functions and in static code.
#define HLX_SITE(where) ::hlx::CThrowSite{__FILE__, __LINE__, HLX_MODULE, ::hlx::typeNameOf(this), this, (where)}
#define HLX_STATIC_SITE(where) ::hlx::CThrowSite{__FILE__, __LINE__, HLX_MODULE, "static", nullptr, (where)}

// HLX_THROW("CX::method", HLX_MSG("Cannot open '%1'.").push(name), HLX_MSG("Invalid name."));
#define HLX_THROW(where, message, reason) ::hlx::raise(HLX_SITE(where), (message), (reason))
#define HLX_THROW_STATIC(where, message, reason) ::hlx::raise(HLX_STATIC_SITE(where), (message), (reason))
// A failed system call: the reason comes from the error code.
#define HLX_THROW_SYS(where, message, code) ::hlx::raise(HLX_SITE(where), (message), ::hlx::CMessage(), (code))
#define HLX_THROW_SYS_STATIC(where, message, code)                                                                     \
    ::hlx::raise(HLX_STATIC_SITE(where), (message), ::hlx::CMessage(), (code))
