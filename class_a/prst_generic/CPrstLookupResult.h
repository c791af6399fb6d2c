#pragma once

#include <cstddef>
#include <deque>
#include <memory>

// The objects of a lookup's list, deleted with the list when the result goes out of scope.
template <class T>
struct CPrstLookupResult {
    explicit CPrstLookupResult(std::deque<T*>* found) : list(found) {}
    CPrstLookupResult(const CPrstLookupResult&) = delete;
    CPrstLookupResult& operator=(const CPrstLookupResult&) = delete;
    ~CPrstLookupResult() {
        if (list)
            for (T* object : *list)
                delete object;
    }
    bool empty() const { return list->empty(); }
    size_t size() const { return list->size(); }
    T& first() const { return *list->front(); }
    std::unique_ptr<std::deque<T*>> list;
};
