#include "extended/CExceptionFacade.h"

#include "extended/CLog.h"
#include "extended/CMasterController.h"

#include <cstdio>

CExceptionFacade::CExceptionFacade(CMasterController* controller) : m_controller(controller) {}

CExceptionFacade::CExceptionFacade(const CExceptionFacade& other)
    : hlx::CIExceptionFacade(other), m_controller(other.m_controller), m_stack(other.m_stack) {}

CExceptionFacade& CExceptionFacade::operator=(const CExceptionFacade& other) {
    if (this != &other) {
        m_controller = other.m_controller;
        m_stack = other.m_stack;
    }
    return *this;
}

CExceptionFacade::~CExceptionFacade() {
    clear();
}

void CExceptionFacade::push(pointer_t exception) {
    if (exception.isNull())
        return;
    m_stack.push_back(exception);
    if (m_stack.size() <= kMaxDepth)
        return;
    CLog* log = m_controller != nullptr ? m_controller->logger() : nullptr;
    if (log != nullptr)
        log->log(hlx::CException::error,
                 HLX_MSG("The exception stack is exhausted. The next %1 message(s) are from the exception stack.")
                     .push(static_cast<uint32_t>(m_stack.size())),
                 0);
    flush();
}

void CExceptionFacade::clear() {
    m_stack.clear();
}

hlx::CException::severity_t CExceptionFacade::severity() {
    if (m_stack.empty())
        HLX_THROW("CExceptionFacade::severity", HLX_MSG("Cannot compute exception severity."),
                  HLX_MSG("Exception stack is empty."));
    return m_stack.back().get()->severity();
}

std::string& CExceptionFacade::text(std::string& out) {
    out.clear();
    for (const pointer_t& exception : m_stack) {
        if (!out.empty())
            out += " / ";
        out += exception.get()->text();
    }
    return out;
}

std::string& CExceptionFacade::summary(std::string& out) {
    if (m_stack.empty()) {
        out = "<No data>";
        return out;
    }
    hlx::CException shown(*m_stack.front().get());
    shown.setReason(m_stack.back().get()->reason());
    out = shown.text();
    return out;
}

void CExceptionFacade::flush() {
    CLog* log = m_controller != nullptr ? m_controller->logger() : nullptr;
    if (log != nullptr) {
        log->logException(m_stack);
    } else {
        // Without a logger the chain would be lost.
        for (const pointer_t& exception : m_stack)
            std::fprintf(stderr, "%s\n", exception.get()->text().c_str());
    }
    clear();
}

size_t CExceptionFacade::size() {
    return m_stack.size();
}

hlx::CException& CExceptionFacade::inner() {
    if (m_stack.empty())
        HLX_THROW("CExceptionFacade::inner", HLX_MSG("Cannot retrieve inner exception."),
                  HLX_MSG("Exception stack is empty."));
    return *m_stack.front().get();
}

hlx::CException& CExceptionFacade::outer() {
    if (m_stack.empty())
        HLX_THROW("CExceptionFacade::outer", HLX_MSG("Cannot retrieve outer exception."),
                  HLX_MSG("Exception stack is empty."));
    return *m_stack.back().get();
}

CExceptionFacade::stack_t& CExceptionFacade::stack() {
    return m_stack;
}

const CExceptionFacade::stack_t& CExceptionFacade::stack() const {
    return m_stack;
}
