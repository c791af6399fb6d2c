/*
 * Builds each table's proxy from its declared name and columns. The context is read from the
 * session once, at construction, and passed to every proxy made later, so the session must be a
 * valid one by then.
 */
#include "tftp_database/CTFTPDBProxyAbstractFactory.h"

#include "prst_generic/CGenericDBProxy.h"
#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_database/CPrstTFTPDBSession.h"

CTFTPDBProxyAbstractFactory::CTFTPDBProxyAbstractFactory(const std::vector<CPrstProxyArgs>& tables,
                                                         int32_t proxyMode, CPrstTFTPDBSession* session)
    : CPrstDefDBProxyAbstractFactory(tables, proxyMode, session), m_context(session->context()) {}

CTFTPDBProxyAbstractFactory::~CTFTPDBProxyAbstractFactory() = default;

CPrstDBProxy* CTFTPDBProxyAbstractFactory::createProxy(const CPrstProxyArgs& args) {
    return new CGenericDBProxy(args.tableName(), args.columns(), proxyMode(), session(), m_context);
}
