#pragma once

// Records, fields, large objects and traverse services that the oodb tests drive the layer with.

#include "oodb/CDBDataPtr.h"
#include "oodb/CDBFieldInterface.h"
#include "oodb/CDBForeignKeyClassMap.h"
#include "oodb/CDBLargeBlobMap.h"
#include "oodb/CDBResultClone.h"
#include "oodb/CDBResultList.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CIDBTraverseService.h"

#include <cstdint>
#include <string>
#include <vector>

namespace oodb_test {

// A record of the prototype that counts its destruction.
class CCountedRecord : public CDBResultClone {
public:
    CCountedRecord(CDBResultPrototype* prototype, int& destroyed)
        : CDBResultClone(prototype, true, nullptr, CDBDataPtr()), m_destroyed(destroyed) {}
    ~CCountedRecord() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

class CCountedPrototype : public CDBResultPrototype {
public:
    CCountedPrototype(const std::string& table, int& destroyed)
        : CDBResultPrototype(table, nullptr), m_destroyed(destroyed) {}
    ~CCountedPrototype() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

// A field whose value is a fixed text.
class CTextField : public CDBFieldInterface {
public:
    explicit CTextField(const std::string& name, const std::string& text = "")
        : CDBFieldInterface(name, "[__DB_TYPE_STRING__]", nullptr), m_text(text) {}
    CTextField(const CTextField& other) = default;

    std::string stringValue() const override { return m_text; }
    void assignTo(CDBFieldInterface& target) override { targets.push_back(&target); }

    std::vector<CDBFieldInterface*> targets;

private:
    std::string m_text;
};

// A large object that counts its destruction.
class CCountedBlob : public CDBLargeBlob {
public:
    CCountedBlob(int& destroyed, uint64_t source = 0) : m_destroyed(destroyed), m_source(source) {}
    ~CCountedBlob() override { ++m_destroyed; }

    const CDBBlobSegment& segment() override { return m_segment; }
    int32_t kind() override { return 1; }
    void write(const char* bytes, uint64_t length) override { m_segment.assign(bytes, length); }
    CDBBlobSegment* copySegment() override { return new CDBBlobSegment(m_segment); }
    void writeSegment(const char* bytes, uint64_t length) override { m_segment.assign(bytes, length); }
    uint64_t sourceValue() override { return m_source; }

private:
    int& m_destroyed;
    uint64_t m_source;
    CDBBlobSegment m_segment{1};
};

// A map whose objects count their destruction, and which records what createBlob was asked.
class CCountedBlobMap : public CDBLargeBlobMap {
public:
    explicit CCountedBlobMap(int& destroyed) : m_destroyed(destroyed) {}

    CDBLargeBlobMap* clone() const override { return new CCountedBlobMap(*this); }
    CDBLargeBlob* createBlob(const std::string& column, const CDBFieldType& type, uint64_t source) override {
        created.push_back(column + ":" + std::to_string(type.value()) + ":" + std::to_string(source));
        return new CCountedBlob(m_destroyed, source);
    }

    std::vector<std::string> created;

private:
    CCountedBlobMap(const CCountedBlobMap& other) = default;

    int& m_destroyed;
};

// Walks a fixed list of nodes and writes down every call, records by their "PK".
class CJournalService : public CIDBTraverseService, public CIDBTraverseListener {
public:
    uint8_t start(CDBResultPrototype* prototype) override {
        calls.push_back("start");
        m_next = 0;
        return 7;
    }
    CDBResultClone* first(uint8_t state, CDBResultPrototype* prototype) override {
        calls.push_back("first " + std::to_string(state));
        return _step();
    }
    CDBResultClone* end() override { return &endMark; }
    CDBResultClone* next(uint8_t result) override {
        calls.push_back("next " + std::to_string(result));
        return _step();
    }
    void finish(CDBResultPrototype* prototype) override { calls.push_back("finish"); }
    CIDBTraverseListener* listener() override { return listening ? this : nullptr; }
    int32_t resultCount() override { return count; }
    CDBResultList& resultList() override { return found; }
    uint8_t visit(CDBResultClone* record) override {
        calls.push_back("visit " + record->get("PK"));
        return visitResult;
    }
    bool prepare(void* argument) override {
        calls.push_back("prepare");
        return prepared;
    }
    void complete(void* argument) override { calls.push_back("complete"); }

    void notify(CDBResultClone* node, uint8_t result) override {
        calls.push_back("notify " + node->get("PK") + " " + std::to_string(result));
    }

    std::vector<CDBResultClone*> nodes;
    std::vector<std::string> calls;
    CDBResultList found;
    int32_t count = 0;
    uint8_t visitResult = 1;
    bool prepared = true;
    bool listening = true;
    CDBResultPrototype endMark{"end", nullptr};

private:
    CDBResultClone* _step() { return m_next < nodes.size() ? nodes[m_next++] : &endMark; }

    size_t m_next = 0;
};

// Two foreign keys, "A" and "B", to the tables a and b.
inline CDBForeignKeyClassMap classesAB() {
    CDBForeignKeyClassMap classes;
    classes.insert("B", new CDBForeignKeyClass("B", "PK", "b", 0));
    classes.insert("A", new CDBForeignKeyClass("A", "PK", "a", 0));
    return classes;
}

} // namespace oodb_test
