#pragma once

#include <cstdint>

class CPrstController;
class CPrstDBSession;
class CProtocolContext;

// The persistence context of a schema: the controller and session that its objects are made on, and
// the console session's numeric-output setting. It owns nothing and outlives every object made in it.
class CPrstContext {
public:
    explicit CPrstContext(CProtocolContext* protocolContext) : m_protocolContext(protocolContext) {}
    virtual ~CPrstContext();

    CPrstController* controller() const { return m_controller; }
    void setController(CPrstController* controller) { m_controller = controller; }
    CPrstDBSession* session() const { return m_session; }
    void setSession(CPrstDBSession* session) { m_session = session; }
    CProtocolContext* protocolContext() const { return m_protocolContext; }
    int32_t numeric() const { return m_numeric; }
    void setNumeric(int32_t numeric) { m_numeric = numeric; }

private:
    CPrstController* m_controller = nullptr;
    CPrstDBSession* m_session = nullptr;
    CProtocolContext* m_protocolContext;
    int32_t m_numeric = 0;
};
