#pragma once

#include "oodb/CDBForeignKeyMap.h"
#include "oodb/CDBLargeBlobMap.h"
#include "oodb/CDBNoLockDataPtr.h"
#include "oodb/CDBStringMap.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CDBBaseSession;
class CDBDataPtr;
class CDBFieldInterface;
class CDBResultPrototype;
class CIDBTraverseService;

// One record: a row's column values with its prototype, its reference count, its large objects,
// foreign keys and data handle. Records are made on the heap by their prototype and shared through
// CDBResultPtr; the last release destroys the record, in the code of the library that made it. A
// record owns its data handle and both maps, so it is not copyable; assign takes another's values.
class CDBResultClone : public CDBStringMap {
public:
    // A record of the prototype: its table name and column values, its session as context, a data
    // handle copied from the data pointer, and the large-object map, if any. The flag tells a record
    // the factory made from the prototype's own one. Without values the record starts with no
    // column, for a maker that writes every column itself.
    CDBResultClone(CDBResultPrototype* prototype, bool clone, std::unique_ptr<CDBLargeBlobMap> largeObjects,
                   const CDBDataPtr& data, bool values = true);
    CDBResultClone(const CDBResultClone&) = delete;
    CDBResultClone& operator=(const CDBResultClone&) = delete;
    ~CDBResultClone() override;

    using hlx::CObject::assign;
    // The other's values, table name and loaded flag; the record counts as modified.
    bool assign(const CDBResultClone& other);

    // Null for a prototype's own record.
    CDBResultPrototype* prototype() const { return m_prototype; }
    CDBBaseSession* context() const { return m_context; }
    // Null for a prototype's own record.
    CDBNoLockDataPtr* dataPtr() const { return m_data ? &*m_data : nullptr; }
    // Null when the table has no large objects.
    CDBLargeBlobMap* largeObjects() const { return m_largeObjects.get(); }
    CDBForeignKeyMap& foreignKeys() { return m_foreignKeys; }
    const CDBForeignKeyMap& foreignKeys() const { return m_foreignKeys; }
    bool isClone() const { return m_clone; }

    int32_t refCount() const { return m_refCount; }
    int32_t addRef() noexcept { return ++m_refCount; }
    // The count left. At 0 the record leaves its prototype's cache and is destroyed; it never
    // throws, since it runs inside the pointers' destructors.
    int32_t release() noexcept;

    bool isDeleted() const { return m_deleted; }
    void markDeleted();
    void unmarkDeleted();
    // Asks the table behind the data pointer whether the current row is deleted and, when it is,
    // marks the record.
    bool checkDeleted(CDBDataPtr* data);

    // Set when a read reached the table's end; walks over the pool may pass over such records.
    bool isEndOfTable() const { return m_endOfTable; }
    void setEndOfTable(bool end) { m_endOfTable = end; }
    // The record's transaction state; setting it clears the state-noted flag, as the other flags do.
    bool stateFlag() const { return m_stateFlag; }
    void setStateFlag(bool state);
    // When the table behind the data pointer is at its end, sets the end-of-table mark and the state
    // flag; returns whether it is.
    bool checkEnd(CDBDataPtr* data);

    // The current row of the data pointer's table, through the fields of its proxy's current
    // statement that have an output store: a binary blob into the record's large object of the
    // column (skipped without a large-object map), every other field through its forward. Then the
    // record is unmodified and loaded. A missing large object throws and keeps what was read.
    bool _read(CDBDataPtr* data);
    // The columns into the fields of the same name that have an input store ("PK" as a number,
    // binary blobs left to the large objects), the large objects into such fields of their columns,
    // then the table's flush; a flush that fails throws CDBException<3>. No flag of the record changes.
    bool _write(CDBDataPtr* data);
    // Nothing to apply in this layer: false.
    bool applyPrototype(CDBResultPrototype* prototype, int32_t value);

    // A plain record's visit by the service; a prototype drives the service over its table and
    // returns the service's count.
    virtual int32_t accept(CIDBTraverseService& service);
    // Prepares the service with the argument, visits this record when that succeeded, and always
    // completes; true when both the preparation and the visit succeeded.
    virtual bool accept(CIDBTraverseService& service, void* argument);

    // Store the field's text under the column. The back end's fields choose a store by their kind
    // of value: the second cuts trailing blanks and then trailing line feeds, the sixth trailing
    // blanks; the others keep the text.
    virtual void storeField1(const std::string& column, const CDBFieldInterface& field);
    virtual void storeField2(const std::string& column, const CDBFieldInterface& field);
    virtual void storeField3(const std::string& column, const CDBFieldInterface& field);
    virtual void storeField4(const std::string& column, const CDBFieldInterface& field);
    virtual void storeField5(const std::string& column, const CDBFieldInterface& field);
    virtual void storeField6(const std::string& column, const CDBFieldInterface& field);
    virtual void storeField7(const std::string& column, const CDBFieldInterface& field);

protected:
    // A prototype's own record: no prototype and no data handle.
    CDBResultClone(const std::string& tableName, CDBBaseSession* context,
                   std::unique_ptr<CDBLargeBlobMap> largeObjects);

private:
    friend class CDBResultPrototype;

    // The key under which the prototype may cache the record; false when "PK" is not a number.
    bool _cacheKey(int32_t& key) const noexcept;

    bool m_deleted = false;
    CDBResultPrototype* m_prototype = nullptr;
    int32_t m_refCount = 0;
    CDBBaseSession* m_context = nullptr;
    // Held in place, so that making a record allocates no handle; the handle is not part of its value.
    mutable std::optional<CDBNoLockDataPtr> m_data;
    std::unique_ptr<CDBLargeBlobMap> m_largeObjects;
    CDBForeignKeyMap m_foreignKeys;
    bool m_clone = false;
    bool m_endOfTable = false;
    bool m_stateFlag = false;
    // The neighbours in the list of the records that the prototype made, under the prototype's lock.
    CDBResultClone* m_madePrevious = nullptr;
    CDBResultClone* m_madeNext = nullptr;
};
