#pragma once

#include "standard/CException.h"
#include "standard/CGeneralPtr.h"
#include "standard/CIExceptionFacade.h"

#include <cstddef>
#include <list>
#include <string>

class CMasterController;

// The exception stack of one thread: a chain from the innermost cause (first) to the outermost failure
// (last), which can be logged in one piece through the controller's logger.
class CExceptionFacade : public hlx::CIExceptionFacade {
public:
    using pointer_t = hlx::CGeneralPtr<hlx::CException, hlx::CMTOwnerPolicy, hlx::CNoMethodLockPolicy>;
    using stack_t = std::list<pointer_t>;

    // A longer chain is logged and emptied as soon as it grows past this.
    static constexpr size_t kMaxDepth = 25;

    explicit CExceptionFacade(CMasterController* controller);
    // Copies share the exceptions.
    CExceptionFacade(const CExceptionFacade& other);
    CExceptionFacade& operator=(const CExceptionFacade& other);
    ~CExceptionFacade() override;

    void push(pointer_t exception) override;
    virtual void clear();
    // The severity of the outermost exception.
    virtual hlx::CException::severity_t severity();
    // Every exception's text, innermost first, joined by " / ".
    virtual std::string& text(std::string& out);
    // The innermost exception's message with the outermost one's reason.
    virtual std::string& summary(std::string& out);
    // Hands the stack to the controller's logger and empties it.
    virtual void flush();
    virtual size_t size();
    virtual hlx::CException& inner();
    virtual hlx::CException& outer();
    virtual stack_t& stack();
    virtual const stack_t& stack() const;

    // Called by the object database layer right after it pushed an exception; nothing to do here.
    void afterPush() {}

    CMasterController* controller() const { return m_controller; }

private:
    CMasterController* m_controller;
    stack_t m_stack;
};
