#include "oodb_persistence/CPrstUserBase.h"

#include "extended/CMasterController.h"
#include "oodb/CDBException.h"
#include "oodb/CDBForeignKeyClass.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultList.h"
#include "oodb_persistence/CIPrstAttr.h"
#include "oodb_persistence/CPrstAbstractFactory.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstDBProxy.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstDefDBProxyAbstractFactory.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstMetaAbstractFactory.h"
#include "oodb_persistence/CPrstProxyArgs.h"
#include "oodb_persistence/CPrstSelectArgs.h"
#include "standard/CException.h"
#include "standard/CNumberConversion.h"
#include "standard/CRecentAnswers.h"
#include "standard/hlx_text.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

// A session of the object's own that shares the source's abstract factory and state.
CPrstDBSession* ownSession(CPrstController* controller, CPrstDBSession* source) {
    return controller->metaFactory()->cloneSession(source);
}

} // namespace

CPrstUserBase::CPrstUserBase(CPrstController* controller, CPrstDBSession* contextSession, CPrstContext* context,
                             CPrstID* id, bool persistent, bool stored)
    : m_controller(controller), m_persistent(persistent ? 1 : 0), m_id(id),
      m_session(ownSession(controller, contextSession)), m_contextSession(contextSession), m_context(context),
      m_stored(stored) {}

CPrstUserBase::CPrstUserBase(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPrstUserBase(context->controller(), context->session(), context, new CPrstID(id), persistent, true) {}

CPrstUserBase::CPrstUserBase(CPrstController* controller, const CPrstID& id, bool persistent)
    : CPrstUserBase(controller, controller->session(), nullptr, new CPrstID(id), persistent, true) {}

CPrstUserBase::CPrstUserBase(CPrstContext* context, const std::string& className, bool complex,
                             const CPrstSimpleID& simpleID, bool persistent)
    : CPrstUserBase(context->controller(), context->session(), context, new CPrstID(className, complex, simpleID),
                    persistent, false) {}

CPrstUserBase::CPrstUserBase(CPrstController* controller, const std::string& className, bool complex,
                             const CPrstSimpleID& simpleID, bool persistent)
    : CPrstUserBase(controller, controller->session(), nullptr, new CPrstID(className, complex, simpleID), persistent,
                    false) {}

CPrstUserBase::CPrstUserBase(CPrstContext* context, const std::string& className, bool complex,
                             const std::string& prototypeName, bool persistent)
    : CPrstUserBase(context, className, complex, CPrstSimpleID(prototypeName, -1), persistent) {}

CPrstUserBase::CPrstUserBase(CPrstController* controller, const std::string& className, bool complex,
                             const std::string& prototypeName, bool persistent)
    : CPrstUserBase(controller, className, complex, CPrstSimpleID(prototypeName, -1), persistent) {}

CPrstUserBase::CPrstUserBase(const CPrstUserBase& other)
    : CPrstUserBase(other.m_controller, other.m_controller->session(), other.m_context, new CPrstID(*other.m_id),
                    other.isPersistent(), other.m_stored) {
    m_removed = other.m_removed;
    m_metaMap = other.m_metaMap;
}

CPrstUserBase::~CPrstUserBase() = default;

// Registry.

CPrstUserBase::attributes_t::const_iterator CPrstUserBase::_attrPosition(std::string_view metaKey) const {
    return std::lower_bound(
        m_attributes.begin(), m_attributes.end(), metaKey,
        [](const attributes_t::value_type& entry, std::string_view key) { return entry.first < key; });
}

void CPrstUserBase::registerAttr(const std::string& metaKey, CIPrstAttr* attribute, const std::string& prototypeName,
                                 const std::string& metaClassName) {
    if (m_attributes.empty())
        m_attributes.reserve(8);
    const auto position = _attrPosition(metaKey);
    if (position != m_attributes.end() && position->first == metaKey)
        hlx::raise<CPrstException<14>>(
            HLX_SITE("CPrstUserBase::registerAttr"),
            HLX_MSG("Cannot register attribute '%1' in object of type '%2'.").push(metaKey).push(className()),
            HLX_MSG("Attribute is already registered."));
    m_attributes.emplace(position, metaKey, attribute);
    _addPrototype(prototypeName, metaClassName);
}

CPrstUserBase::CMetaNames CPrstUserBase::metaNames(const std::string& prototypeName, const std::string& column) {
    // Each thread remembers its last answers, so that a name asked for again takes neither a lock nor
    // an allocation. They are filed by where the texts lie, as a class passes the same ones each time;
    // the texts decide a match.
    static thread_local hlx::CRecentAnswers<CMetaNames> remembered;
    const uint64_t where = reinterpret_cast<uintptr_t>(column.data()) ^
                           (reinterpret_cast<uintptr_t>(prototypeName.data()) * 0x9E3779B97F4A7C15ull);
    if (const CMetaNames* known = remembered.find(where, [&](const CMetaNames& names) {
            return names.metaKey != nullptr && names.metaKey->size() == prototypeName.size() + 1 + column.size() &&
                   *names.column == column && names.metaKey->compare(0, prototypeName.size(), prototypeName) == 0;
        }))
        return *known;
    std::string key;
    _joinMetaKey(prototypeName, column, key);
    return remembered.keep(where, {&hlx::interned_text(column), &hlx::interned_text(key)});
}

void CPrstUserBase::_eraseAttr(const std::string& metaKey) {
    const auto position = _attrPosition(metaKey);
    if (position != m_attributes.end() && position->first == metaKey)
        m_attributes.erase(position);
}

void CPrstUserBase::_addPrototype(const std::string& prototypeName, const std::string& metaClassName) {
    // Most attributes of an object name the prototype of the one before, and pass its one kept copy
    // (hlx::interned_text): its proxy and meta entry are in place.
    const bool again = &prototypeName == m_addedPrototype && m_addedEntry != nullptr && *m_addedEntry == metaClassName;
    if (!again)
        _ensureProxy(prototypeName);
    if (!m_id->hasSimpleID(prototypeName))
        m_id->add(prototypeName, CPrstSimpleID(prototypeName, -1));
    if (again)
        return;
    std::string& entry = m_metaMap[prototypeName];
    if (entry != metaClassName)
        entry = metaClassName;
    m_addedPrototype = &hlx::interned_text(prototypeName);
    m_addedEntry = &entry;
}

void CPrstUserBase::_ensureProxy(const std::string& prototypeName) {
    if (m_session->hasProxy(prototypeName))
        return;
    CPrstDefDBProxyAbstractFactory* factory = m_session->abstractFactory()->dbProxyFactory();
    if (!factory->hasProxy(prototypeName)) {
        CPrstProxyArgs args(m_session->databasePath(), prototypeName, CDBTypeStringMap(), factory->session());
        for (const CPrstProxyArgs& configured : factory->proxyArgs())
            if (configured.tableName() == prototypeName)
                args = configured;
        std::unique_ptr<CPrstDBProxy> made(factory->createProxy(args));
        factory->_insert(prototypeName, made.get());
        CPrstDBProxy* proxy = made.release();
        CPrstTableSeqNrPtr& counter = m_controller->metaFactory()->tableSeqNr();
        proxy->_buildStatements(counter, 0, 0, std::set<std::string>());
        factory->session()->insertProxy(prototypeName, proxy);
        counter->increment();
    }
    m_session->insertProxy(prototypeName, (*factory)[prototypeName]);
}

CIPrstAttr* CPrstUserBase::_findAttr(const std::string& metaKey) const {
    const auto position = _attrPosition(metaKey);
    return position != m_attributes.end() && position->first == metaKey ? position->second : nullptr;
}

CIPrstAttr& CPrstUserBase::attr(const std::string& metaKey) const {
    CIPrstAttr* found = _findAttr(metaKey);
    if (found == nullptr)
        hlx::raise<CPrstException<14>>(HLX_SITE("CPrstUserBase::attr"),
                                       HLX_MSG("Cannot find persistent attribute '%1'.").push(metaKey),
                                       HLX_MSG("No such attribute."));
    return *found;
}

CIPrstAttr& CPrstUserBase::attr(const std::string& prototypeName, const std::string& column) const {
    std::string key;
    _joinMetaKey(prototypeName, column, key);
    return attr(key);
}

CIPrstAttr* CPrstUserBase::findAttrByColumn(const std::string& column) const {
    CIPrstAttr* found = nullptr;
    for (const auto& [key, attribute] : m_attributes) {
        if (attribute->columnName() != column)
            continue;
        if (found != nullptr)
            return nullptr;
        found = attribute;
    }
    return found;
}

bool CPrstUserBase::init(CPrstContext*, bool keepModified, const CPrstID& id) {
    *m_id = id;
    if (!keepModified)
        _clearModified();
    _postConstruction();
    return true;
}

// Attribute-wide helpers.

bool CPrstUserBase::isModified() const {
    for (const auto& entry : m_attributes)
        if (entry.second->isModified())
            return true;
    return false;
}

void CPrstUserBase::_setAttrsModified(bool modified) {
    for (const auto& entry : m_attributes)
        entry.second->setModified(modified);
}

void CPrstUserBase::_setAttrsState(bool cascade) {
    for (const auto& entry : m_attributes)
        entry.second->setCascade(cascade);
}

int32_t CPrstUserBase::_visitAttrs(std::string& joinText) {
    int32_t result = 0;
    if (m_suppressAttrs)
        return result;
    for (const auto& entry : m_attributes)
        result = entry.second->visit(joinText);
    return result;
}

int32_t CPrstUserBase::_notifyAttrs(int32_t event, int32_t mode) {
    int32_t result = 0;
    if (m_suppressAttrs)
        return result;
    for (const auto& entry : m_attributes)
        result = entry.second->afterReload(event, mode);
    return result;
}

void CPrstUserBase::_resetRecords() {
    _clearModified();
    const auto reset = [](const CPrstSimpleID& simpleID) {
        const CDBResultPtr record = simpleID.record();
        if (record.isNull())
            return;
        record->unmarkDeleted();
        record->setModified(false);
    };
    reset(m_id->topLevel());
    for (const auto& entry : *m_id)
        reset(entry.second);
}

void CPrstUserBase::_markSample() {
    m_sampleObject = true;
    _clearModified();
}

// Whole-object operations.

void CPrstUserBase::_inWriteAccess(const std::function<void()>& work) {
    if (m_controller->writeAccessOpen()) {
        work();
        return;
    }
    CPrstDBProxy* proxy = _topProxy();
    // A begin that fails has marked the access open too: the cancel clears the mark.
    try {
        proxy->setAccess(0, false);
        work();
        proxy->setAccessMode(2);
    } catch (...) {
        proxy->cancelAccess();
        throw;
    }
}

void CPrstUserBase::_keepForAccess() {
    const bool first = !_inAccess();
    if (!_joinAccess(m_controller))
        return;
    if (first)
        m_keptStored = m_stored;
    for (const auto& entry : m_attributes)
        if (entry.second->isModified() &&
            std::find(m_keptModified.begin(), m_keptModified.end(), entry.second) == m_keptModified.end())
            m_keptModified.push_back(entry.second);
}

void CPrstUserBase::_dropKept() { m_keptModified.clear(); }

void CPrstUserBase::_restoreKept() {
    m_stored = m_keptStored;
    for (CIPrstAttr* attribute : m_keptModified)
        attribute->setModified(true);
    m_keptModified.clear();
}

void CPrstUserBase::commit(int32_t mode, int32_t dbMode) {
    _inWriteAccess([&] { _commitAll(mode, dbMode); });
}

void CPrstUserBase::_commitAll(int32_t mode, int32_t dbMode) {
    _keepForAccess();
    for (const auto& entry : m_attributes) {
        CIPrstAttr* attribute = entry.second;
        if (attribute->isModified()) {
            const CDBResultPtr record = attribute->record(mode);
            if (record.valid()) {
                record->setModified(true);
                record->setHasData(true);
            }
        }
        attribute->commit(mode, dbMode);
    }
    if (!m_suppressAttrs)
        for (const auto& entry : m_attributes)
            entry.second->preCommit(dbMode);
    _callAll(&CPrstDBProxy::commit, dbMode);
    if (!m_suppressAttrs) {
        for (const auto& entry : m_attributes)
            entry.second->afterCommit(mode, dbMode);
        m_stored = true;
        for (const auto& entry : m_attributes)
            entry.second->postCommit(mode, dbMode);
    }
    _clearModified();
}

void CPrstUserBase::refresh(int32_t mode, int32_t dbMode) {
    _callAll(&CPrstDBProxy::refresh, dbMode);
    for (const auto& entry : m_attributes)
        entry.second->refresh(mode, dbMode);
    _notifyAttrs(0, mode);
}

void CPrstUserBase::rollback(int32_t mode, int32_t dbMode) {
    _callAll(&CPrstDBProxy::rollback, dbMode);
    for (const auto& entry : m_attributes)
        entry.second->rollback(mode, dbMode);
    _notifyAttrs(1, mode);
}

void CPrstUserBase::remove() {
    for (const auto& entry : m_attributes)
        entry.second->onRemove();
    if (m_id->isComplex())
        for (const auto& entry : *m_id) {
            const CDBResultPtr record = entry.second.record();
            if (record.valid())
                record->markDeleted();
        }
    const CDBResultPtr top = m_id->topLevel().record();
    if (top.valid())
        top->markDeleted();
    m_removed = true;
}

void CPrstUserBase::commit(const std::string& prototype) {
    _inWriteAccess([&] { _commitClone(prototype); });
}

void CPrstUserBase::_commitClone(const std::string& prototype) {
    // As the whole-object commit, for that prototype's attributes only: their values go into the
    // record before it is written, and the other prototypes' changes stay pending.
    _keepForAccess();
    std::vector<CIPrstAttr*> attributes;
    for (const auto& entry : m_attributes)
        if (entry.second->prototypeName() == prototype)
            attributes.push_back(entry.second);
    for (CIPrstAttr* attribute : attributes) {
        if (attribute->isModified()) {
            const CDBResultPtr record = attribute->record(2);
            if (record.valid()) {
                record->setModified(true);
                record->setHasData(true);
            }
        }
        attribute->commit(2, 5);
    }
    _callClone(prototype, &CPrstDBProxy::commit, 5);
    for (CIPrstAttr* attribute : attributes)
        attribute->afterCommit(2, 5);
    for (CIPrstAttr* attribute : attributes)
        attribute->setModified(false);
}

void CPrstUserBase::refresh(const std::string& prototype) {
    _callClone(prototype, &CPrstDBProxy::refresh, 5);
    for (const auto& entry : m_attributes)
        if (entry.second->prototypeName() == prototype)
            entry.second->refresh(2, 5);
}

void CPrstUserBase::rollback(const std::string& prototype) {
    _callClone(prototype, &CPrstDBProxy::rollback, 5);
    for (const auto& entry : m_attributes)
        if (entry.second->prototypeName() == prototype)
            entry.second->rollback(2, 5);
}

void CPrstUserBase::_callAll(proxy_operation_t operation, int32_t dbMode) {
    const bool always = operation == &CPrstDBProxy::commit;
    CDBResultPtr top = m_id->topLevel().record();
    if (top.valid() && (always || top->isClone()))
        ((*m_session)[m_id->topLevel().prototypeName()]->*operation)(top, dbMode);
    for (const auto& entry : *m_id) {
        if (!m_session->hasProxy(entry.first))
            continue;
        CDBResultPtr record = entry.second.record();
        if (record.valid() && (always || record->isClone()))
            ((*m_session)[entry.first]->*operation)(record, dbMode);
    }
}

void CPrstUserBase::_callClone(const std::string& prototype, proxy_operation_t operation, int32_t dbMode) {
    if (!m_id->hasSimpleID(prototype))
        hlx::raise<CPrstException<14>>(HLX_SITE("CPrstUserBase::_callClone"),
                                       HLX_MSG("Cannot refresh, rollback or commit a clone."),
                                       HLX_MSG("Unable to find prototype '%1'.").push(prototype));
    CDBResultPtr record = (*m_id)[prototype].record();
    const bool always = operation == &CPrstDBProxy::commit;
    if (record.valid() && (always || record->isClone()))
        ((*m_session)[prototype]->*operation)(record, dbMode);
}

// Construction steps.

void CPrstUserBase::_postConstruction() {
    try {
        _postConstructionSteps();
    } catch (CDBBaseException& e) {
        e.addToStack(m_controller->masterController()->exceptionFacade());
        throw;
    }
}

void CPrstUserBase::_postConstructionSteps() {
    const std::string top = m_id->topLevel().prototypeName();
    _ensureProxy(top);
    if (!m_id->hasRecords()) {
        CPrstDBProxy* proxy = (*m_session)[top];
        CDBResultList records;
        if (m_id->topLevel().pk() == -1)
            proxy->createTraverse(3, !isPersistent(), records);
        else
            proxy->selectByPK(m_id->topLevel().pk(), 3, std::string(), CPrstSelectArgs(), 6, records, 50);
        m_id->assignRecords(records);
        if (!m_id->hasRecords())
            hlx::raise<CPrstException<15>>(
                HLX_SITE("CPrstUserBase::_postConstruction"),
                HLX_MSG("Failed to create enough clones to instantiate an object of type '%1'.").push(className()),
                HLX_MSG("This object requires prototype clones for '%1'.").push(_sessionPrototypes()));
    }
    _updateMetaEntry();
    _checkPersistence();
    const bool keepCascade = m_cloneFlags == 0;
    if (keepCascade)
        for (const auto& entry : m_attributes) {
            entry.second->setSavedCascade(entry.second->cascade());
            entry.second->setCascade(false);
        }
    for (const auto& entry : m_attributes)
        entry.second->refresh(2, 6);
    if (keepCascade)
        for (const auto& entry : m_attributes)
            entry.second->setCascade(entry.second->savedCascade());
    _notifyAttrs(3, 2);
}

void CPrstUserBase::_updateMetaEntry() {
    if (!m_id->isComplex())
        return;
    CDBResultPtr top = m_id->topLevel().record();
    if (top.isNull())
        return;
    for (auto& [name, value] : top->foreignKeys()) {
        const std::string& target = value.keyClass()->refPrototype();
        CDBResultPtr known = m_id->recordOf(target);
        const CDBResultPtr cached = value.cachedRecord();
        if (known.valid()) {
            if (cached.isNull() || CPrstSimpleID::pkOf(*cached) != CPrstSimpleID::pkOf(*known))
                value.setCachedRecord(known);
        } else if (cached.valid()) {
            if (!m_id->hasSimpleID(target))
                m_id->add(target, CPrstSimpleID(target, -1));
            (*m_id)[target].setRecord(cached);
        } else {
            const int32_t key = hlx::CNumberConversion::toLong(top->exists(name) ? top->get(name) : "", 10);
            // The own session holds proxies only for the prototypes of the attributes.
            _ensureProxy(target);
            CDBResultPtr fetched;
            (*m_session)[target]->create(fetched, key, 6);
            if (fetched.isNull())
                hlx::raise<CPrstException<5>>(
                    HLX_SITE("CPrstUserBase::_updateMetaEntry"),
                    HLX_MSG("Failed to find clone '%1.%2' when initializating foreign keys for meta-class entry.")
                        .push(target)
                        .push(name),
                    HLX_MSG("No such clone."));
            value.setCachedRecord(fetched);
        }
        top->set(name, CPrstSimpleID::pkOf(*value.cachedRecord()));
        top->set(name + "_CL", m_metaMap.exists(target) ? m_metaMap.get(target) : std::string());
    }
}

void CPrstUserBase::_checkPersistence() {
    if (m_session->proxyCount() > 1 && !m_id->isComplex())
        hlx::raise<CPrstException<5>>(
            HLX_SITE("CPrstUserBase::_checkPersistence"),
            HLX_MSG("Unable to initialize persistent object of type '%1'.").push(className()),
            HLX_MSG("Simple persistent class illegally refers to prototype '%1'.").push(_sessionPrototypes()));
    for (const auto& entry : m_attributes)
        if (!m_id->hasSimpleID(entry.second->prototypeName()))
            hlx::raise<CPrstException<14>>(
                HLX_SITE("CPrstUserBase::_checkPersistence"),
                HLX_MSG("Unable to find required prototype '%1'.").push(entry.second->prototypeName()),
                HLX_MSG("The definition of persistent class '%1' does not match its persistent attributes.")
                    .push(className()));
}

std::string CPrstUserBase::_sessionPrototypes() const {
    std::string names;
    for (auto it = m_session->beginProxies(); it != m_session->endProxies(); ++it) {
        if (!names.empty())
            names += ", ";
        names += it->first;
    }
    return names;
}

// Database access.

CPrstDBProxy* CPrstUserBase::_topProxy() const { return (*m_session)[m_id->topLevel().prototypeName()]; }

CPrstDBProxy* CPrstUserBase::_accessProxy() const {
    return m_contextSession->state() == 1 ? _topProxy() : nullptr;
}

void CPrstUserBase::_setAccess(int32_t access, int32_t flag) {
    if (CPrstDBProxy* proxy = _accessProxy())
        proxy->setAccess(access, flag != 0);
}

void CPrstUserBase::_setReadAccess() {
    if (CPrstDBProxy* proxy = _accessProxy())
        proxy->setAccessMode(5);
}

void CPrstUserBase::_setWriteAccess() {
    if (CPrstDBProxy* proxy = _accessProxy())
        proxy->setAccessMode(2);
}

void CPrstUserBase::_cancelAccess() { _topProxy()->cancelAccess(); }

int32_t CPrstUserBase::_pkGeneratorValue() const {
    return m_contextSession->facade()->generatorValue(m_id->topLevel().prototypeName());
}

void CPrstUserBase::_setPKGeneratorValue(int32_t value) {
    m_contextSession->facade()->setGeneratorValue(value, m_id->topLevel().prototypeName());
}

// Descriptions.

std::string CPrstUserBase::describeId() const {
    std::string text = "Class = '" + className() + "' is a " + (m_id->isComplex() ? "complex" : "simple") +
                       " class, where top level record is: <'" + m_id->topLevel().prototypeName() + ":" +
                       std::to_string(m_id->topLevel().pk()) + ">";
    if (!m_id->isComplex())
        return text;
    text += "\n Remaining prototypes are: <'";
    bool first = true;
    for (const auto& entry : *m_id) {
        if (!first)
            text += ", ";
        first = false;
        text += "<'" + entry.first + "', '" + std::to_string(entry.second.pk()) + "'>";
    }
    return text;
}

std::string CPrstUserBase::describeAttrs() const {
    std::string text;
    bool first = true;
    for (const auto& [key, attribute] : m_attributes) {
        if (!first)
            text += ", ";
        first = false;
        text += "<'" + attribute->metaKey() + "' = '" + attribute->text(0) + "'> of type '" + attribute->typeName() +
                "' and defined in proto '" + attribute->prototypeName() + "'\n" + attribute->dump();
    }
    return text;
}
