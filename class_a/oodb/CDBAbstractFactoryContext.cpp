#include "oodb/CDBAbstractFactoryContext.h"

#include "oodb/CDBBaseSession.h"
#include "oodb/CIDBAbstractFactory.h"

CDBAbstractFactoryContext::CDBAbstractFactoryContext(CDBBaseSession* session, CIDBAbstractFactory* factory,
                                                     void* argument)
    : m_factory(factory), m_argument(argument), m_session(session) {}

CDBAbstractFactoryContext::~CDBAbstractFactoryContext() {
    delete m_factory;
}

int32_t CDBAbstractFactoryContext::implementationNumber() const {
    return m_session != nullptr ? m_session->implementationNumber() : -1;
}
