#pragma once

#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPtr.h"
#include "oodb_persistence/CPrstID.h"
#include "oodb_persistence/CPrstSelectArgs.h"
#include "oodb_persistence/CPrstSimpleID.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <deque>
#include <string>

// The root of every user-class prototype.
class CIPrstUserClassPrototypeBase {
public:
    virtual ~CIPrstUserClassPrototypeBase();
};

// What callers see of the prototype of a class whose objects they receive as USER_CLASS. A result
// list is a new queue that the caller owns together with every object in it.
template <class USER_CLASS>
class CIPrstUserClassPrototype : public CIPrstUserClassPrototypeBase {
public:
    using list_t = std::deque<USER_CLASS*>;

    ~CIPrstUserClassPrototype() override = default;

    virtual USER_CLASS* createByID(const CPrstID& id, USER_CLASS* object) const = 0;
    virtual USER_CLASS* createFromRow(const CDBResultPtr& row, const CDBResultList& furtherRecords,
                                      USER_CLASS* object) = 0;
    virtual USER_CLASS* createNew(const std::string& prototypeName, bool traverse, USER_CLASS* object) const = 0;
    virtual USER_CLASS* createBySimpleID(const CPrstSimpleID& id, USER_CLASS* object) const = 0;
    virtual int32_t selectCount(const CPrstSimpleID& id, const std::string& where, const std::string& join,
                                int32_t depth, USER_CLASS* exemplar, int32_t queryMode) = 0;
    virtual list_t* selectBySimpleID(const CPrstSimpleID& id, const std::string& where, const CPrstSelectArgs& args,
                                     int32_t depth, USER_CLASS* exemplar, int32_t queryMode, int32_t rowCount) = 0;
    virtual list_t* selectNext(USER_CLASS* exemplar, int32_t rowCount) = 0;
    virtual list_t* fastSelect(const std::string& statement, const std::string& table, const CPrstSimpleID& id,
                               const hlx::CStringMap& arguments, USER_CLASS* exemplar, int32_t rowCount,
                               int32_t queryMode, int32_t option) = 0;
    virtual list_t* fastSelectNext(const CPrstSimpleID& id, USER_CLASS* exemplar, uint32_t rowCount) = 0;
    virtual list_t* selectByID(const CPrstID& id, const std::string& where, const CPrstSelectArgs& args,
                               int32_t depth, USER_CLASS* exemplar, int32_t queryMode) = 0;
};
