#pragma once

#include "prst_generic/CGenericMetaAbstractFactory.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CITFTPController;
class CPrstTFTPContext;
class CPrstTFTPDBSession;

// The meta factory of a console session's TFTP stack: it makes the stack's controller on the host
// and owns it, makes the TFTP sessions and, once, the TFTP abstract factory.
class CPrstTFTPMetaAbstractFactory : public CGenericMetaAbstractFactory {
public:
    // The new controller becomes the context's; neither the host nor the context is owned.
    CPrstTFTPMetaAbstractFactory(CITFTPController* hostController, CPrstTFTPContext* context);
    ~CPrstTFTPMetaAbstractFactory() override;

    // A new CPrstTFTPDBSession of the context on the host's database folder; the caller owns it.
    CPrstDBSession* createSession() override;
    // The abstract factory made before, else a new CPrstTFTPAbstractFactory that is kept, given to the
    // session and started: the proxies of the tables, then the registrations of the classes.
    CPrstAbstractFactory* createAbstractFactory(const std::vector<CPrstProxyArgs>& tables,
                                                const std::deque<std::string>& classNames, int32_t proxyMode,
                                                CPrstTFTPDBSession* session);

    CPrstTFTPContext* tftpContext() const { return m_context; }

private:
    CPrstTFTPContext* m_context;
};
