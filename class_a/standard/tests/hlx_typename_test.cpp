#include "standard/CStringMap.h"
#include "standard/hlx_typename.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

template <class T>
struct CHolder {};

struct CNamed {
    std::string site() { return hlx::typeNameOf(this); }
    std::string constSite() const { return hlx::typeNameOf(this); }
};

// Each name asked again, and from threads that start together, is the first answer.
TEST(TypeName, EveryTypeKeepsItsSpellingHoweverOftenAndFromHoweverManyThreadsItIsAsked) {
    CNamed named;
    const std::vector<std::pair<std::string (*)(CNamed&), std::string>> cases = {
        {[](CNamed& n) { return n.site(); }, "class (anonymous namespace)::CNamed *"},
        {[](CNamed& n) { return n.constSite(); }, "class (anonymous namespace)::CNamed const *"},
        {[](CNamed&) { return hlx::typeNameOf(static_cast<hlx::CStringMap*>(nullptr)); }, "class hlx::CStringMap *"},
        {[](CNamed&) { return hlx::typeNameOf(static_cast<CHolder<int>*>(nullptr)); },
         "class (anonymous namespace)::CHolder<int> *"},
    };
    for (const auto& [ask, expected] : cases)
        EXPECT_EQ(ask(named), expected);

    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            while (!go.load()) {
            }
            for (int round = 0; round < 2000; ++round)
                for (const auto& [ask, expected] : cases)
                    if (ask(named) != expected)
                        ++wrong;
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
