/*
 * Extends the generic object factory with a second function map, whose entries are member
 * functions of this class.
 */
#include "tftp_database/CPrstTFTPObjectAbstractFactory.h"

#include <memory>

CPrstTFTPObjectAbstractFactory::CPrstTFTPObjectAbstractFactory(CPrstAbstractFactory* owner,
                                                               const std::deque<std::string>& classNames,
                                                               CPrstContext* context)
    : CPrstGenericObjectAbstractFactoryBase(owner, classNames, context) {
    // The map stays guarded until its wrapper is built: if that allocation throws, the map is
    // freed here. After release the wrapper answers for it.
    std::unique_ptr<func_map_t> map(new func_map_t);
    // The TFTP classes enter their registration functions here.
    auto* wrapper = new CFactoryFuncMap<func_map_t, CPrstTFTPObjectAbstractFactory>(map.get(), this);
    map.release();
    addFuncMap(wrapper);
}

CPrstTFTPObjectAbstractFactory::~CPrstTFTPObjectAbstractFactory() = default;
