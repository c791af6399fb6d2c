#pragma once

#include "platform/thread_id.h"
#include "standard/CException.h"
#include "standard/CGuard.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace hlx {

template <class P, class M>
class CMultiPtr;

// One pointer per thread: every operation works on the calling thread's entry. Entries are keyed by
// the thread's serial, which is never reused, so a new thread never finds a dead thread's object.
// The table never deletes the objects; whoever inserts one removes and deletes it.
template <class T, class M>
class CMultiPtr<T*, M> {
public:
    CMultiPtr() = default;
    virtual ~CMultiPtr() {
        CGuard<M> guard(m_lock);
        m_entries.clear();
    }
    CMultiPtr(const CMultiPtr&) = delete;
    CMultiPtr& operator=(const CMultiPtr&) = delete;

    bool exists() {
        CGuard<M> guard(m_lock);
        return m_entries.find(platform::threadSerial()) != m_entries.end();
    }

    T*& get() {
        CGuard<M> guard(m_lock);
        auto it = m_entries.find(platform::threadSerial());
        if (it == m_entries.end())
            HLX_THROW("CMultiPtr::get", HLX_MSG("Failed to find in multi-pointer."),
                      HLX_MSG("No Thread Local Storage."));
        return it->second;
    }

    // Returns the number of entries afterwards.
    uint64_t insert(T* object) {
        CGuard<M> guard(m_lock);
        if (!m_entries.emplace(platform::threadSerial(), object).second)
            HLX_THROW("CMultiPtr::insert",
                      HLX_MSG("Failed to insert multi-pointer for thread id %1.").push(platform::threadId()),
                      HLX_MSG("Thread Local Storage already exists."));
        return m_entries.size();
    }

    // Returns the pointer of the removed entry; the object is left alone.
    T* remove() {
        CGuard<M> guard(m_lock);
        auto it = m_entries.find(platform::threadSerial());
        if (it == m_entries.end())
            HLX_THROW("CMultiPtr::remove", HLX_MSG("Failed to remove multi-pointer."),
                      HLX_MSG("No Thread Local Storage."));
        T* object = it->second;
        m_entries.erase(it);
        return object;
    }

    // Removes the entry that holds the object, whichever thread it belongs to; false when none does.
    // For code that reached the object through another library's copy of the thread numbering.
    bool removeObject(const T* object) {
        CGuard<M> guard(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second == object) {
                m_entries.erase(it);
                return true;
            }
        }
        return false;
    }

    // The number of threads with an entry.
    size_t size() {
        CGuard<M> guard(m_lock);
        return m_entries.size();
    }

    // Empties the table and returns the pointers of every thread, for an owner that deletes them.
    std::vector<T*> removeAll() {
        CGuard<M> guard(m_lock);
        std::vector<T*> objects;
        objects.reserve(m_entries.size());
        for (auto& entry : m_entries)
            objects.push_back(entry.second);
        m_entries.clear();
        return objects;
    }

private:
    std::map<uint64_t, T*> m_entries;
    M m_lock;
};

} // namespace hlx
