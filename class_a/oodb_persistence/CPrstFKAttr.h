#pragma once

#include "oodb_persistence/CPrstAttr.h"

#include <cstdint>
#include <string>

// The column of a persistent object that holds the primary key of a record of another table (of
// REF_CLASS objects). A new key holds -1 and counts as modified, so the first commit writes it
// unless a key was set.
template <class SRC_CLASS, class REF_CLASS>
class CPrstFKAttr : public CPrstAttr<int32_t> {
public:
    static const char* typeToken() { return "[__DB_TYPE_LONG__]"; }

    CPrstFKAttr(const std::string& column, const std::string& table, CPrstUserBase* owner)
        : CPrstAttr<int32_t>(column, typeToken(), table, owner) {
        setValue(-1);
    }
    // The other's column, key and flags for another owner.
    CPrstFKAttr(const CPrstFKAttr& other, CPrstUserBase* owner) : CPrstAttr<int32_t>(other, owner) {}
    CPrstFKAttr(const CPrstFKAttr&) = delete;
    ~CPrstFKAttr() override = default;

    using CPrstAttr<int32_t>::operator=;

    void afterCommit(int32_t, int32_t) override {}
    void refresh(int32_t mode, int32_t dbMode) override { refreshValue(mode, dbMode); }
    void rollback(int32_t mode, int32_t dbMode) override { rollbackValue(mode, dbMode); }
};
