#include "oodb_persistence/CPrstDefDBProxyAbstractFactory.h"

#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstDefDBProxy.h"

#include <set>

CPrstDefDBProxyAbstractFactory::CPrstDefDBProxyAbstractFactory(const std::vector<CPrstProxyArgs>& proxyArgs,
                                                               int32_t proxyMode, CPrstDBSession* session)
    : CIPrstDBProxyAbstractFactory(session), m_proxyArgs(proxyArgs), m_proxyMode(proxyMode) {}

CPrstDefDBProxyAbstractFactory::~CPrstDefDBProxyAbstractFactory() = default;

CPrstDBProxy* CPrstDefDBProxyAbstractFactory::createProxy(const CPrstProxyArgs& args) {
    return new CPrstDefDBProxy(args.tableName(), args.columns(), m_proxyMode, session());
}

void CPrstDefDBProxyAbstractFactory::createProxies(CPrstTableSeqNrPtr& tableCounter) {
    for (const CPrstProxyArgs& args : m_proxyArgs) {
        const std::string& table = args.tableName();
        if (hasProxy(table))
            continue;
        CPrstDBProxy* proxy = createProxy(args);
        try {
            _insert(table, proxy);
        } catch (...) {
            delete proxy;
            throw;
        }
        const std::set<std::string> names;
        proxy->_buildStatements(tableCounter, 0, 0, names);
        session()->insertProxy(table, proxy);
        tableCounter->increment();
    }
}
