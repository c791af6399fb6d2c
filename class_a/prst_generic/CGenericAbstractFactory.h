#pragma once

#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstProxyArgs.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CPrstGenericDBSession;

// The abstract factory of a generic persistence session: generic DB proxies for the registered
// tables and the generic object factory over the class list, both owned.
class CGenericAbstractFactory : public CPrstAbstractFactory {
public:
    CGenericAbstractFactory(const std::vector<CPrstProxyArgs>& tables, const std::deque<std::string>& classNames,
                            int32_t proxyOption, CPrstGenericDBSession* session);
    ~CGenericAbstractFactory() override;
};
