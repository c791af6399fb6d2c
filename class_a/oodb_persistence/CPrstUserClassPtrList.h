#pragma once

#include "oodb_persistence/CPrstUserClassPtr.h"
#include "oodb_persistence/CSecurityStrategy.h"
#include "security/CAccessRights.h"
#include "security/CISecuredObject.h"
#include "security/CUserAccessToken.h"
#include "standard/CGeneralPtr.h"

#include <deque>
#include <memory>
#include <string>

class CPrstDBSession;

// The name under which the console's table rights list the class X (such as "domain"): X's static
// consoleClassName() unless the trait is specialised for X.
template <class X>
struct CPrstConsoleClassName {
    static std::string name() { return X::consoleClassName(); }
};

// A query result: one owning object pointer per object of a selection, in the selection's order. The
// list takes over the selection's container and frees it. Built with a reader's token it is a read
// filter: every object meets a copy of the list's strategy, and only the objects the reader may read
// stay; the others go at once, without a word. BASE is X or its first base.
template <class BASE, class X, class PTR = CPrstObjectPtr<X>>
class CPrstUserClassPtrList : public std::deque<PTR> {
public:
    using raw_t = std::deque<BASE*>;
    using strategy_t = CSecurityStrategy<X>;

    // The owning pointer of a list's strategy; copies of the list share it.
    template <class Y>
    class CSecurityStrategyPtr
        : public hlx::CGeneralPtr<CSecurityStrategy<Y>, hlx::CSTOwnerPolicy, hlx::CNoMethodLockPolicy> {
    public:
        using base_t = hlx::CGeneralPtr<CSecurityStrategy<Y>, hlx::CSTOwnerPolicy, hlx::CNoMethodLockPolicy>;
        CSecurityStrategyPtr() = default;
        explicit CSecurityStrategyPtr(CSecurityStrategy<Y>* strategy) : base_t(strategy) {}
        using base_t::operator=;
        ~CSecurityStrategyPtr() override = default;
    };

    explicit CPrstUserClassPtrList(CPrstDBSession* session) : m_session(session) {}
    // Every object of the container; null gives an empty list.
    CPrstUserClassPtrList(CPrstDBSession* session, raw_t* raw) : m_session(session) { _fill(Remaining(raw)); }
    // The objects of the container that the token may read.
    CPrstUserClassPtrList(CPrstDBSession* session, const CUserAccessToken& token, raw_t* raw) : m_session(session) {
        Remaining rest(raw);
        m_strategy = new strategy_t(token, CPrstConsoleClassName<X>::name());
        _fill(std::move(rest));
    }
    // The elements are copied (each copy joins its element's group); the strategy is shared.
    CPrstUserClassPtrList(const CPrstUserClassPtrList& other) = default;
    CPrstUserClassPtrList& operator=(const CPrstUserClassPtrList& other) = default;
    virtual ~CPrstUserClassPtrList() {
        m_strategy = nullptr;
        while (!this->empty())
            this->pop_back();
    }

    CPrstDBSession* session() const { return m_session; }
    // Null for a list that filters nothing.
    strategy_t* strategy() const { return m_strategy.get(); }

private:
    // The container and the objects not yet wrapped, which go with it when wrapping one fails.
    class Remaining {
    public:
        explicit Remaining(raw_t* raw) : m_raw(raw) {}
        Remaining(Remaining&& other) noexcept = default;
        ~Remaining() {
            if (m_raw != nullptr) {
                for (BASE* object : *m_raw)
                    delete object;
            }
        }
        raw_t* get() const { return m_raw.get(); }

    private:
        std::unique_ptr<raw_t> m_raw;
    };

    void _fill(Remaining rest) {
        raw_t* raw = rest.get();
        if (raw == nullptr)
            return;
        while (!raw->empty()) {
            X* object = static_cast<X*>(raw->front());
            std::unique_ptr<strategy_t> copy;
            if (m_strategy.valid())
                copy = std::make_unique<strategy_t>(*m_strategy.get());
            // From here the pointer holds the object, and deletes it when it fails.
            raw->pop_front();
            PTR wrapped(m_session, object, copy.release());
            if (!m_strategy.valid() || _readable(object))
                this->push_back(wrapped);
        }
    }

    static bool _readable(const X* object) {
        return static_cast<const CISecuredObject&>(*object).accessRights().has(CAccessRights::read);
    }

    CPrstDBSession* m_session;
    CSecurityStrategyPtr<X> m_strategy;
};
