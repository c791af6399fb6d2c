#pragma once

#include <cstdint>

class CDBBaseSession;
class CIDBAbstractFactory;

// What one thread registered with the facade: its abstract factory (owned), the argument that its
// entries are bound to, and the session whose implementation number selects the back end.
class CDBAbstractFactoryContext {
public:
    CDBAbstractFactoryContext(CDBBaseSession* session, CIDBAbstractFactory* factory, void* argument);
    CDBAbstractFactoryContext(const CDBAbstractFactoryContext&) = delete;
    CDBAbstractFactoryContext& operator=(const CDBAbstractFactoryContext&) = delete;
    virtual ~CDBAbstractFactoryContext();

    CIDBAbstractFactory* abstractFactory() const { return m_factory; }
    // The context owns the new factory; the old one goes back to the caller.
    void setAbstractFactory(CIDBAbstractFactory* factory) { m_factory = factory; }
    void* factoryArgument() const { return m_argument; }
    CDBBaseSession* session() const { return m_session; }
    void setSession(CDBBaseSession* session) { m_session = session; }

    // The session's implementation number, read on every call; -1 (no back end) without a session.
    int32_t implementationNumber() const;

private:
    CIDBAbstractFactory* m_factory;
    void* m_argument;
    CDBBaseSession* m_session;
};
