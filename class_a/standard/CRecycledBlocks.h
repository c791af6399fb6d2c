#pragma once

#include "standard/CThreadOwned.h"

#include <cstddef>
#include <new>

namespace hlx {

// Gives a class an operator new and delete that keep, per thread, up to Kept freed blocks of the
// class's own size for its next objects. Meant for objects of a kilobyte or more that a thread makes
// and drops by the hundred: malloc serves such a block from its sorted bins and first merges every
// small block freed since, each time. A block of another size (a derived class's) goes to malloc as
// usual; a thread's kept blocks are freed when it ends. Under AddressSanitizer nothing is kept, so
// that a use after free is still caught.
template <class T, size_t Kept = 128>
class CRecycledBlocks {
public:
    static void* operator new(size_t size) {
        if (size == sizeof(T))
            if (void* block = CCache::take())
                return block;
        return ::operator new(size);
    }
    static void operator delete(void* block, size_t size) noexcept {
        if (block == nullptr)
            return;
        if (size == sizeof(T) && CCache::give(block))
            return;
        ::operator delete(block);
    }

private:
    class CCache {
    public:
        static void* take() {
            CCache* cache = _mine();
            return cache != nullptr && cache->m_count > 0 ? cache->m_blocks[--cache->m_count] : nullptr;
        }
        static bool give(void* block) {
            CCache* cache = _mine();
            if (cache == nullptr || cache->m_count == Kept)
                return false;
            cache->m_blocks[cache->m_count++] = block;
            return true;
        }
        ~CCache() {
            for (size_t at = 0; at < m_count; ++at)
                ::operator delete(m_blocks[at]);
        }

    private:
        static CCache* _mine() {
#if defined(__SANITIZE_ADDRESS__)
            return nullptr;
#else
            return CThreadOwned<CCache>::get();
#endif
        }

        void* m_blocks[Kept];
        size_t m_count = 0;
    };
};

} // namespace hlx
