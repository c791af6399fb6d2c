#include "prst_generic/CPrstGenericObjectAbstractFactoryBase.h"

#include "oodb_persistence/CPrstDBProxy.h"
#include "oodb_persistence/CPrstException.h"
#include "prst_generic/CPrstGenericNames.h"
#include "standard/CException.h"

CPrstGenericObjectAbstractFactoryBase::CIFactoryFuncMap::~CIFactoryFuncMap() = default;

CPrstGenericObjectAbstractFactoryBase::CPrstGenericObjectAbstractFactoryBase(CPrstAbstractFactory* owner,
                                                                             const std::deque<std::string>& classNames,
                                                                             CPrstContext* context)
    : CIPrstObjectAbstractFactory(owner), m_classNames(classNames), m_funcMap(nullptr), m_context(context) {
    std::unique_ptr<func_map_t> map(new func_map_t);
    // Each generic class enters its registration function here.
    auto* wrapper = new CFactoryFuncMap<func_map_t, CPrstGenericObjectAbstractFactoryBase>(map.get(), this);
    m_funcMap = map.release();
    addFuncMap(wrapper);
}

CPrstGenericObjectAbstractFactoryBase::~CPrstGenericObjectAbstractFactoryBase() {
    _deleteFuncMaps();
}

void CPrstGenericObjectAbstractFactoryBase::addFuncMap(CIFactoryFuncMap* map) {
    std::unique_ptr<CIFactoryFuncMap> owned(map);
    m_funcMaps.push_back(map);
    owned.release();
}

void CPrstGenericObjectAbstractFactoryBase::registerClasses() {
    for (const std::string& name : m_classNames)
        _callFunc(name);
    _finishRegistration();
    CPrstDBSession* session = this->session();
    if (session != nullptr && session->hasProxy(DOMAINS_TABLE_NAME()))
        (*session)[DOMAINS_TABLE_NAME()]->setWriteAccessMode();
}

void CPrstGenericObjectAbstractFactoryBase::clear() {
    _releasePending();
    _clearMap();
    _deleteFuncMaps();
}

void CPrstGenericObjectAbstractFactoryBase::_callFunc(const std::string& className) {
    for (CIFactoryFuncMap* map : m_funcMaps) {
        if (map->call(className))
            return;
    }
    hlx::raise<CPrstException<14>>(HLX_SITE("CPrstGenericObjectAbstractFactoryBase::_callFunc"),
                                   HLX_MSG("Cannot find persistent object of type '%1'.").push(className),
                                   HLX_MSG("No such persistent object."));
}

void CPrstGenericObjectAbstractFactoryBase::_finishRegistration() {
    for (const auto& [name, prototype] : prototypes()) {
        if (CPrstUserBase* sample = prototype->sample())
            sample->setPersistent(true);
    }
}

void CPrstGenericObjectAbstractFactoryBase::_deleteFuncMaps() {
    // The last appended first: a derived factory's maps go before the maps they were added to.
    while (!m_funcMaps.empty()) {
        delete m_funcMaps.back();
        m_funcMaps.pop_back();
    }
    m_funcMap = nullptr;
}
