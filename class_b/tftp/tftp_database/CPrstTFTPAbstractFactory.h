#pragma once

#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstProxyArgs.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CPrstTFTPDBSession;

// The abstract factory of a console session's TFTP stack: generic DB proxies for every declared
// table and the TFTP object factory over the class list, both owned.
class CPrstTFTPAbstractFactory : public CPrstAbstractFactory {
public:
    CPrstTFTPAbstractFactory(const std::vector<CPrstProxyArgs>& tables, const std::deque<std::string>& classNames,
                             int32_t proxyMode, CPrstTFTPDBSession* session);
    ~CPrstTFTPAbstractFactory() override;
};
