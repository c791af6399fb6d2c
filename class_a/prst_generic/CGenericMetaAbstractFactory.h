#pragma once

#include "oodb_persistence/CPrstMetaAbstractFactory.h"
#include "oodb_persistence/CPrstProxyArgs.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CPrstAbstractFactory;
class CPrstContext;
class CPrstController;
class CPrstDBSession;
class CPrstGenericDBSession;

// The meta factory of a generic persistence context: it owns the controller it is given, makes
// generic sessions of the context and, once, the context's generic abstract factory.
class CGenericMetaAbstractFactory : public CPrstMetaAbstractFactory {
public:
    // Takes the controller; the context is not owned.
    CGenericMetaAbstractFactory(CPrstController* controller, CPrstContext* context);
    ~CGenericMetaAbstractFactory() override;

    // A new CPrstGenericDBSession of the context on the host's database folder; the caller owns it.
    CPrstDBSession* createSession() override;
    // The abstract factory made before, else a new CGenericAbstractFactory that is kept, given to the
    // session and started: the proxies of the tables, then the registrations of the classes.
    CPrstAbstractFactory* createAbstractFactory(const std::vector<CPrstProxyArgs>& tables,
                                                const std::deque<std::string>& classNames, int32_t proxyOption,
                                                CPrstGenericDBSession* session);

    CPrstContext* context() const { return m_context; }

private:
    CPrstContext* m_context;
};
