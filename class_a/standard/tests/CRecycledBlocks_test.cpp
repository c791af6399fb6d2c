#include "standard/CRecycledBlocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

struct CBig : hlx::CRecycledBlocks<CBig, 4> {
    virtual ~CBig() = default;
    char bytes[1500] = {};
};

// A derived class of another size takes its blocks from malloc.
struct CBigger : CBig {
    char more[100] = {};
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycles = false;
#else
constexpr bool kRecycles = true;
#endif

} // namespace

// A thread's next objects take the blocks its earlier ones freed, at most the kept number of them;
// a block freed on another thread serves that thread.
TEST(RecycledBlocks, AThreadsNextObjectsTakeTheBlocksItFreed) {
    if (!kRecycles)
        GTEST_SKIP() << "AddressSanitizer keeps no blocks";
    std::thread([] {
        std::set<void*> freed;
        {
            std::vector<std::unique_ptr<CBig>> objects;
            for (int n = 0; n < 6; ++n)
                objects.push_back(std::make_unique<CBig>());
            for (const auto& object : objects)
                freed.insert(object.get());
        }
        std::vector<std::unique_ptr<CBig>> again;
        for (int n = 0; n < 4; ++n) {
            again.push_back(std::make_unique<CBig>());
            EXPECT_EQ(freed.count(again.back().get()), 1u) << n;
            // The block comes back as a new object: its members are made again.
            EXPECT_EQ(again.back()->bytes[0], 0);
        }

        // A derived object of another size is neither served nor kept.
        auto derived = std::make_unique<CBigger>();
        EXPECT_EQ(freed.count(derived.get()), 0u);
        void* derivedBlock = derived.get();
        derived.reset();
        again.push_back(std::make_unique<CBig>());
        EXPECT_NE(again.back().get(), derivedBlock);

        // Freed here, the object's block serves another thread's next object only there.
        auto handed = std::make_unique<CBig>();
        void* handedBlock = handed.get();
        std::thread([&] {
            handed.reset();
            auto there = std::make_unique<CBig>();
            EXPECT_EQ(there.get(), handedBlock);
        }).join();
    }).join();
}

// Objects deleted while their thread ends, after its kept blocks went, go back to malloc.
TEST(RecycledBlocks, ObjectsDroppedAsTheThreadEndsAreFreed) {
    struct CHolder {
        std::unique_ptr<CBig> object;
    };
    for (int round = 0; round < 3; ++round)
        std::thread([] {
            static thread_local CHolder early;
            { auto warm = std::make_unique<CBig>(); }
            static thread_local CHolder late;
            early.object = std::make_unique<CBig>();
            late.object = std::make_unique<CBig>();
        }).join();
    SUCCEED();
}
