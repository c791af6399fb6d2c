/*
 * Builds the two factories of a TFTP session and hands both to the base class, the proxy factory
 * first.
 */
#include "tftp_database/CPrstTFTPAbstractFactory.h"

#include "tftp_database/CPrstTFTPContext.h"
#include "tftp_database/CPrstTFTPDBSession.h"
#include "tftp_database/CPrstTFTPObjectAbstractFactory.h"
#include "tftp_database/CTFTPDBProxyAbstractFactory.h"

// The session must already have its context, because the context is read here and passed to the
// object factory, which also receives this object as its owner.
CPrstTFTPAbstractFactory::CPrstTFTPAbstractFactory(const std::vector<CPrstProxyArgs>& tables,
                                                   const std::deque<std::string>& classNames, int32_t proxyMode,
                                                   CPrstTFTPDBSession* session)
    : CPrstAbstractFactory(session) {
    setDBProxyFactory(new CTFTPDBProxyAbstractFactory(tables, proxyMode, session));
    setObjectFactory(new CPrstTFTPObjectAbstractFactory(this, classNames, session->context()));
}

CPrstTFTPAbstractFactory::~CPrstTFTPAbstractFactory() = default;
