#pragma once

#include "prst_generic/CPrstGenericObjectAbstractFactoryBase.h"

#include <deque>
#include <map>
#include <string>

class CPrstAbstractFactory;
class CPrstContext;

// The object factory of the TFTP stack: the generic classes' registrations, then those of the TFTP
// classes from a map of its own, asked after the generic one.
class CPrstTFTPObjectAbstractFactory : public CPrstGenericObjectAbstractFactoryBase {
public:
    using func_map_t = std::map<std::string, void (CPrstTFTPObjectAbstractFactory::*)()>;

    CPrstTFTPObjectAbstractFactory(CPrstAbstractFactory* owner, const std::deque<std::string>& classNames,
                                   CPrstContext* context);
    ~CPrstTFTPObjectAbstractFactory() override;
};
