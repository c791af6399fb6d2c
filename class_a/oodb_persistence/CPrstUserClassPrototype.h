#pragma once

#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultList.h"
#include "oodb_persistence/CIPrstUserClassPrototype.h"
#include "oodb_persistence/CPrstDBProxy.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstDefaultConstruction.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstIDFactory.h"
#include "oodb_persistence/CPrstInconsistency.h"
#include "standard/CException.h"

#include <memory>
#include <string>

// Turns the records of one class's tables into objects of USER_DERIVED, handed out as USER_CLASS:
// creates them on new records, loads them by id, selects and counts them through the DB proxies of
// the session. It remembers which table the last selection ran over, so that the next page continues
// it. A failed selection frees the objects it made and its list.
template <class USER_CLASS, class USER_DERIVED>
class CPrstUserClassPrototype : public CIPrstUserClassPrototype<USER_CLASS> {
public:
    using list_t = typename CIPrstUserClassPrototype<USER_CLASS>::list_t;

    CPrstUserClassPrototype(CPrstDBSession* session, const std::string& className)
        : m_session(session), m_className(className) {}
    ~CPrstUserClassPrototype() override = default;

    USER_CLASS* createByID(const CPrstID& id, USER_CLASS* object) const override {
        if (!id.isComplex())
            return createBySimpleID(id.topLevel(), object);
        const CPrstSimpleID& top = id.topLevel();
        if (top.pk() == -1)
            return createNew(top.prototypeName(), true, object);
        if (id.hasRecords()) {
            Made made(_createIf(id, object), object == nullptr);
            made.object->setPersistent(true);
            made.object->init(nullptr, false, id);
            return made.release();
        }
        CDBResultList records;
        (*m_session)[top.prototypeName()]->selectByPK(top.pk(), 1, std::string(), CPrstSelectArgs(), 6, records, 50);
        if (records.size() != 1)
            raiseInconsistency<CPrstException<14>>(m_session, HLX_SITE("CPrstDBProxy::create"),
                                                   static_cast<uint32_t>(records.size()), top.prototypeName(),
                                                   top.pk());
        return _createInstance(top, true, false, records, object);
    }

    USER_CLASS* createFromRow(const CDBResultPtr& row, const CDBResultList& furtherRecords,
                              USER_CLASS* object) override {
        CDBResultList records;
        records.push_back(row);
        const CPrstSimpleID id(CPrstSimpleID::prototypeNameOf(*row), CPrstSimpleID::pkOf(*row), row);
        records.append(furtherRecords);
        return _createInstance(id, true, false, records, object);
    }

    USER_CLASS* createNew(const std::string& prototypeName, bool traverse, USER_CLASS* object) const override {
        CPrstDBProxy* proxy = (*m_session)[prototypeName];
        CDBResultList records;
        const bool persistent = object == nullptr || object->isPersistent();
        if (traverse)
            proxy->createTraverse(3, !persistent, records);
        else
            _appendNewRecord(*proxy, !persistent, records);
        return _createInstance(CPrstSimpleID(prototypeName, -1), traverse, true, records, object);
    }

    USER_CLASS* createBySimpleID(const CPrstSimpleID& id, USER_CLASS* object) const override {
        CDBResultList records;
        CPrstDBProxy* proxy = (*m_session)[id.prototypeName()];
        bool newRecord = false;
        if (id.pk() != -1) {
            CDBResultPtr record;
            proxy->create(record, id.pk(), 6);
            records.push_back(record);
        } else {
            _appendNewRecord(*proxy, !(object == nullptr || object->isPersistent()), records);
            newRecord = true;
        }
        return _createInstance(id, false, newRecord, records, object);
    }

    int32_t selectCount(const CPrstSimpleID& id, const std::string& where, const std::string& join, int32_t depth,
                        USER_CLASS* exemplar, int32_t queryMode) override {
        m_currentID = id;
        CPrstDBProxy* proxy = (*m_session)[id.prototypeName()];
        std::string joins = join;
        _addJoins(exemplar, joins);
        return static_cast<int32_t>(proxy->count(_proxyDepth(depth), where, joins, queryMode));
    }

    list_t* selectBySimpleID(const CPrstSimpleID& id, const std::string& where, const CPrstSelectArgs& args,
                             int32_t depth, USER_CLASS* exemplar, int32_t queryMode, int32_t rowCount) override {
        Result result;
        m_currentID = id;
        CPrstDBProxy* proxy = (*m_session)[id.prototypeName()];
        CDBResultList records;
        const CPrstSelectArgs extended = _extendedArgs(args, exemplar);
        if (id.pk() == -1) {
            proxy->select(_proxyDepth(depth), where, extended, queryMode, records, rowCount);
            _extractObjects(id, false, false, records, exemplar, *result.list);
        } else {
            proxy->selectByPK(id.pk(), _proxyDepth(depth), where, extended, queryMode, records, rowCount);
            result.list->push_back(_createInstance(id, false, false, records, _exemplarInstance(id, false, exemplar),
                                                   exemplar != nullptr));
        }
        return result.release();
    }

    list_t* selectNext(USER_CLASS* exemplar, int32_t rowCount) override {
        Result result;
        CPrstDBProxy* proxy = (*m_session)[m_currentID.prototypeName()];
        CDBResultList records;
        proxy->selectNext(records, rowCount);
        _extractObjects(m_currentID, false, false, records, exemplar, *result.list);
        return result.release();
    }

    list_t* fastSelect(const std::string& statement, const std::string& table, const CPrstSimpleID& id,
                       const hlx::CStringMap& arguments, USER_CLASS* exemplar, int32_t rowCount, int32_t queryMode,
                       int32_t option) override {
        Result result;
        CPrstDBProxy* proxy = (*m_session)[table];
        CDBResultList records;
        proxy->fastSelect(statement, arguments, rowCount, records, queryMode, option);
        _extractObjects(id, false, false, records, exemplar, *result.list);
        m_fastSelectStatement = statement;
        m_fastSelectTable = table;
        return result.release();
    }

    list_t* fastSelectNext(const CPrstSimpleID& id, USER_CLASS* exemplar, uint32_t rowCount) override {
        Result result;
        if (m_fastSelectTable.empty())
            return result.release();
        CPrstDBProxy* proxy = (*m_session)[m_fastSelectTable];
        CDBResultList records;
        proxy->_fastSelectNext(static_cast<int32_t>(rowCount), records);
        _extractObjects(id, false, false, records, exemplar, *result.list);
        return result.release();
    }

    list_t* selectByID(const CPrstID& id, const std::string& where, const CPrstSelectArgs& args, int32_t depth,
                       USER_CLASS* exemplar, int32_t queryMode) override {
        const CPrstSimpleID& top = id.topLevel();
        if (!id.isComplex())
            return selectBySimpleID(top, where, args, depth, exemplar, queryMode, 50);
        Result result;
        CPrstDBProxy* proxy = (*m_session)[top.prototypeName()];
        CDBResultList records;
        const CPrstSelectArgs extended = _extendedArgs(args, exemplar);
        if (top.pk() == -1) {
            proxy->select(depth, where, extended, queryMode, records, 50);
            _extractObjects(top, true, false, records, exemplar, *result.list);
        } else {
            proxy->selectByPK(top.pk(), depth, where, extended, queryMode, records, 50);
            result.list->push_back(
                _createInstance(top, true, false, records, _exemplarInstance(id, exemplar), exemplar != nullptr));
        }
        return result.release();
    }

    const std::string& className() const { return m_className; }
    const std::string& fastSelectStatement() const { return m_fastSelectStatement; }
    const std::string& fastSelectTable() const { return m_fastSelectTable; }
    const CPrstSimpleID& currentID() const { return m_currentID; }

    // The object for an id: the given one, or a new USER_DERIVED where the class has a default
    // construction.
    USER_CLASS* _createIf(const CPrstID& id, USER_CLASS* object) const {
        CPrstController* controller = m_session->controller();
        if (object != nullptr)
            return object;
        if constexpr (CPrstDefaultConstruction<USER_DERIVED>::exists) {
            return CPrstDefaultConstruction<USER_DERIVED>::create(controller, id);
        } else {
            (void)controller;
            hlx::raise<CPrstException<15>>(
                HLX_SITE("CPrstUserClassPrototype<USER_CLASS,USER_DERIVED>::_createIf"),
                HLX_MSG("Cannot create an instance of persistent class '%1'.").push(m_className),
                HLX_MSG("Persistent object is not default constructible."));
        }
    }

    // Moves the records of the next object from the front of records to clones: its top-level record
    // and the records of other prototypes up to the next top-level one. False for an empty list.
    bool _extractPersist(const std::string& prototypeName, CDBResultList& records, CDBResultList& clones) const {
        if (records.empty())
            return false;
        const std::string& first = CPrstSimpleID::prototypeNameOf(*records.at(0));
        if (first != prototypeName)
            hlx::raise<CPrstException<16>>(
                HLX_SITE("CPrstUserClassPrototype<USER_CLASS,USER_DERIVED>::_extractPersist"),
                HLX_MSG("Cannot extract next clones."),
                HLX_MSG("Clone inherits prototype '%1', should inherit '%2'.").push(first).push(prototypeName));
        auto end = records.begin() + 1;
        while (end != records.end() && CPrstSimpleID::prototypeNameOf(**end) != prototypeName)
            ++end;
        for (auto it = records.begin(); it != end; ++it)
            clones.push_back(*it);
        records.erase(records.begin(), end);
        return true;
    }

    // One object per group of records, appended to result in record order. Objects made before a
    // failure stay in result.
    void _extractObjects(const CPrstSimpleID& id, bool complex, bool newRecord, const CDBResultList& records,
                         USER_CLASS* exemplar, list_t& result) {
        CDBResultList working(records);
        CDBResultList clones;
        while (_extractPersist(id.prototypeName(), working, clones)) {
            USER_CLASS* object = _exemplarInstance(id, complex, exemplar);
            result.push_back(_createInstance(id, complex, newRecord, clones, object, object != nullptr));
            clones.clear();
        }
    }

private:
    // Frees the objects and the list of a selection unless it is handed out.
    struct Result {
        list_t* list = new list_t;
        ~Result() {
            if (list == nullptr)
                return;
            for (USER_CLASS* object : *list)
                delete object;
            delete list;
        }
        list_t* release() {
            list_t* out = list;
            list = nullptr;
            return out;
        }
    };

    // An object this prototype made, deleted when its initialisation fails.
    struct Made {
        Made(USER_CLASS* made, bool own) : object(made), owned(own) {}
        ~Made() {
            if (owned)
                delete object;
        }
        USER_CLASS* release() {
            owned = false;
            return object;
        }
        USER_CLASS* object;
        bool owned;
    };

    USER_CLASS* _createInstance(const CPrstSimpleID& id, bool complex, bool newRecord, const CDBResultList& records,
                                USER_CLASS* object) const {
        return _createInstance(id, complex, newRecord, records, object, false);
    }

    // ownsObject: the object was made for this call (from an exemplar) and goes when the call fails.
    USER_CLASS* _createInstance(const CPrstSimpleID& id, bool complex, bool newRecord, const CDBResultList& records,
                                USER_CLASS* object, bool ownsObject) const {
        std::unique_ptr<CPrstID> temporary(m_idFactory.create(m_className, complex, id, records));
        Made made(object, ownsObject);
        made.object = _createIf(*temporary, object);
        made.owned = ownsObject || object == nullptr;
        made.object->setPersistent(object == nullptr ? true : object->isPersistent());
        made.object->init(nullptr, newRecord, *temporary);
        return made.release();
    }

    void _appendNewRecord(CPrstDBProxy& proxy, bool flag, CDBResultList& records) const {
        std::unique_ptr<CDBResultPtr> record(proxy._newRecord(flag));
        records.push_back(*record);
    }

    void _addJoins(USER_CLASS* exemplar, std::string& join) const {
        if (exemplar != nullptr)
            exemplar->_visitAttrs(join);
    }

    CPrstSelectArgs _extendedArgs(const CPrstSelectArgs& args, USER_CLASS* exemplar) const {
        CPrstSelectArgs extended(args);
        std::string join = extended.where();
        _addJoins(exemplar, join);
        extended.setWhere(join);
        return extended;
    }

    USER_CLASS* _exemplarInstance(const CPrstSimpleID& id, bool complex, USER_CLASS* exemplar) const {
        if (exemplar == nullptr)
            return nullptr;
        const CPrstID temporary(exemplar->className(), complex, id);
        return exemplar->newInstance(temporary, exemplar->isPersistent());
    }

    USER_CLASS* _exemplarInstance(const CPrstID& id, USER_CLASS* exemplar) const {
        if (exemplar == nullptr)
            return nullptr;
        return exemplar->newInstance(id, exemplar->isPersistent());
    }

    static int32_t _proxyDepth(int32_t depth) { return depth > 0 ? depth - 1 : 0; }

    CPrstDBSession* m_session;
    std::string m_className;
    CPrstIDFactory m_idFactory;
    std::string m_fastSelectStatement;
    std::string m_fastSelectTable;
    CPrstSimpleID m_currentID;
};
