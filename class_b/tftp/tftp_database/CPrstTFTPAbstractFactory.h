#pragma once

#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstProxyArgs.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class CPrstContext;
class CPrstTFTPDBSession;
class CPrstTFTPObjectAbstractFactory;

// The abstract factory of a console session's TFTP stack: generic DB proxies for every declared
// table and the TFTP object factory over the class list, both owned.
class CPrstTFTPAbstractFactory : public CPrstAbstractFactory {
public:
    // Makes the object factory (a CPrstTFTPObjectAbstractFactory, or one derived from it); the
    // caller owns it.
    using object_factory_maker_t = std::function<CPrstTFTPObjectAbstractFactory*(
        CPrstAbstractFactory* owner, const std::deque<std::string>& classNames, CPrstContext* context)>;

    // Without a maker the object factory is a CPrstTFTPObjectAbstractFactory.
    CPrstTFTPAbstractFactory(const std::vector<CPrstProxyArgs>& tables, const std::deque<std::string>& classNames,
                             int32_t proxyMode, CPrstTFTPDBSession* session,
                             const object_factory_maker_t& makeObjectFactory = object_factory_maker_t());
    ~CPrstTFTPAbstractFactory() override;
};
