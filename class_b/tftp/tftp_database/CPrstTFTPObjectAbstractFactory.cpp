#include "tftp_database/CPrstTFTPObjectAbstractFactory.h"

#include "tftp_database/CPrstTFTPNames.h"
#include "tftp_database/CPrstTFTPPolicy.h"

#include <memory>

CPrstTFTPObjectAbstractFactory::CPrstTFTPObjectAbstractFactory(CPrstAbstractFactory* owner,
                                                               const std::deque<std::string>& classNames,
                                                               CPrstContext* context)
    : CPrstGenericObjectAbstractFactoryBase(owner, classNames, context) {
    std::unique_ptr<func_map_t> map(
        new func_map_t{{TFTP_POLICY_CLASS_NAME(), &CPrstTFTPObjectAbstractFactory::_registerPolicy}});
    // The TFTP classes enter their registration functions here.
    auto* wrapper = new CFactoryFuncMap<func_map_t, CPrstTFTPObjectAbstractFactory>(map.get(), this);
    map.release();
    addFuncMap(wrapper);
}

CPrstTFTPObjectAbstractFactory::~CPrstTFTPObjectAbstractFactory() = default;

void CPrstTFTPObjectAbstractFactory::_registerPolicy() {
    _registerClass<CPrstTFTPPolicy, CPrstTFTPPolicy>(TFTP_POLICY_CLASS_NAME(), TFTP_POLICY_TABLE_NAME(),
                                                     [this] { return new CPrstTFTPPolicy(context(), false); });
}
