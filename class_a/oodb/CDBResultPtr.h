#pragma once

class CDBResultClone;

// A counted reference to a record: each non-null pointer holds one of the record's references, and
// the last one to let go destroys the record. Counting is not thread-safe: a record and its pointers
// stay on one thread at a time.
class CDBResultPtr {
public:
    CDBResultPtr() = default;
    // Explicit, so that a record that nothing holds yet is not destroyed by a passing temporary.
    explicit CDBResultPtr(CDBResultClone* record);
    CDBResultPtr(const CDBResultPtr& other);
    CDBResultPtr(CDBResultPtr&& other) noexcept : m_record(other.m_record) { other.m_record = nullptr; }
    ~CDBResultPtr() { release(); }

    CDBResultPtr& operator=(const CDBResultPtr& other) { return *this = other.m_record; }
    CDBResultPtr& operator=(CDBResultPtr&& other) noexcept;
    // Nothing happens when the record is already the one held.
    CDBResultPtr& operator=(CDBResultClone* record);

    // Lets the record go; the pointer becomes null.
    void release() noexcept;

    CDBResultClone* get() const { return m_record; }
    CDBResultClone* operator->() const { return m_record; }
    CDBResultClone& operator*() const { return *m_record; }
    bool isNull() const { return m_record == nullptr; }
    bool valid() const { return m_record != nullptr; }

    bool operator==(const CDBResultPtr& other) const { return m_record == other.m_record; }
    bool operator!=(const CDBResultPtr& other) const { return m_record != other.m_record; }

private:
    CDBResultClone* m_record = nullptr;
};
