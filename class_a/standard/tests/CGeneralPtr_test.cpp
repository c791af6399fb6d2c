/*
 * Combines one smart pointer template with different ownership, method-lock and object-lock
 * policies and checks what each combination promises. Access through -> or * goes by way of a
 * proxy, and with a method lock that proxy holds the mutex for its whole life. Owning pointers
 * that were copied from each other share a count, and the last one deletes the object. The
 * threaded tests join their threads before they read final results. The end of the file uses the
 * same pointer to hand exceptions to a stack.
 */
#include "standard/CGeneralPtr.h"
#include "standard/CIExceptionFacade.h"
#include "test_support/hlx_test.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace hlx;
using hlx::test::caught;

namespace {
// Atomic because the last holder may delete the object on another thread. It is shared by several
// tests, so each one resets it before counting.
std::atomic<int> g_destroyed{0};

class CCounted {
public:
    explicit CCounted(int v = 0) : value(v) {}
    // Copying is kept available because deepCopy() builds the new object from the old one.
    CCounted(const CCounted&) = default;
    virtual ~CCounted() { ++g_destroyed; }
    int value;
};

class CDerivedCounted : public CCounted {
public:
    // The base destructor runs afterwards and raises g_destroyed as well, so a derived object
    // counts in both.
    ~CDerivedCounted() override { ++derivedDestroyed; }
    static inline int derivedDestroyed = 0;
};

// Records how many callers are inside slow() at once.
class CSlow {
public:
    void slow() {
        int now = ++inside;
        int seen = maxInside.load();
        // Raises the maximum without a lock. When another thread changes maxInside first, the
        // failed exchange reloads seen, and the loop ends once the stored value is at least now.
        while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
        }
        // Stretches the stay inside, so callers that aren't serialised are very likely to overlap.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        --inside;
    }
    // Waits (a bounded time) until the other caller is inside too.
    void meet() {
        ++inside;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // The time limit matters if the calls are serialised after all: the first caller would
        // wait for a second that can't enter, and the test would hang instead of failing.
        while (inside < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        maxInside = inside.load();
        // Stays inside a little longer, so the other caller still sees a count of 2 when it looks.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --inside;
    }
    void fail() { throw 42; }
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
};

using CLockedPtr = CGeneralPtr<CSlow, CMTOwnerPolicy, CMethodLockPolicy>;
using COpenPtr = CGeneralPtr<CSlow, CMTOwnerPolicy, CNoMethodLockPolicy>;
using CMTPtr = CGeneralPtr<CCounted, CMTOwnerPolicy, CNoMethodLockPolicy>;
using CMTNotPtr = CGeneralPtr<CCounted, CMTNotOwnerPolicy, CNoMethodLockPolicy>;
using CSTPtr = CGeneralPtr<CCounted, CSTOwnerPolicy, CNoMethodLockPolicy>;
using CSTNotPtr = CGeneralPtr<CCounted, CSTNotOwnerPolicy, CNoMethodLockPolicy>;

// Declared ahead because the pointer alias names the class, while outer() takes that alias as its
// parameter.
class CReentrant;
using CReentrantPtr = CGeneralPtr<CReentrant, CMTNotOwnerPolicy, CMethodLockPolicy>;
class CReentrant {
public:
    // Calls back through the pointer while the proxy of the outer call is still alive, so the same
    // thread takes the method lock twice.
    int outer(CReentrantPtr self) { return self->inner() + 1; }
    int inner() { return 41; }
};

} // namespace

TEST(CGeneralPtr, MethodLockSerialisesCallsFromTwoThreads) {
    CLockedPtr first(new CSlow);
    // The copy shares the mutex as well as the object; that is what serialises the two threads
    // below.
    CLockedPtr second(first);
    auto run = [](CLockedPtr p) {
        for (int i = 0; i < 5; ++i)
            p->slow();
    };
    std::thread a(run, first);
    std::thread b(run, second);
    a.join();
    b.join();
    EXPECT_EQ(first->maxInside, 1);

    // The lock is held for as long as the proxy lives.
    std::atomic<bool> called{false};
    std::thread other;
    {
        // Naming the proxy keeps the lock until the block closes. In a plain first->slow() the
        // proxy is a temporary that dies with the statement.
        auto proxy = *first;
        other = std::thread([&] {
            second->slow();
            called = true;
        });
        // Twice as long as slow() sleeps, so without the lock the other thread would normally have
        // finished by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(called);
    }
    // The join has to come after the block. Inside it, the thread would wait for the lock held by
    // the proxy and the join would never return.
    other.join();
    EXPECT_TRUE(called);
}

TEST(CGeneralPtr, WithoutMethodLockCallsOverlap) {
    COpenPtr first(new CSlow);
    COpenPtr second(first);
    std::thread a([p = first] { p->meet(); });
    std::thread b([p = second] { p->meet(); });
    a.join();
    b.join();
    // Each caller waited for the other inside meet(), so 2 proves a true overlap and not a lucky
    // one.
    EXPECT_EQ(first->maxInside, 2);
}

TEST(CGeneralPtr, ThrowingMethodReleasesTheLock) {
    CLockedPtr p(new CSlow);
    // The exception unwinds through the statement that holds the temporary proxy, and the proxy's
    // destructor must release the mutex.
    EXPECT_THROW(p->fail(), int);
    bool done = false;
    // The check needs another thread: this one could take the lock again even if it had been left
    // held. A lock not released would show as a join that never returns.
    std::thread([&, q = p] {
        q->slow();
        done = true;
    }).join();
    EXPECT_TRUE(done);
}

TEST(CGeneralPtr, ReentryOnTheSameThread) {
    CReentrant object;
    CReentrantPtr p(&object);
    // inner() returns 41 and outer() adds 1. A mutex that can't be re-entered would block here
    // forever.
    EXPECT_EQ(p->outer(p), 42);
    // Pointers built separately from one object do not share a mutex.
    CReentrantPtr separate(&object);
    // Holds the lock of p while another thread calls through the separate pointer. That call
    // completes, so one object needs pointers copied from each other if its calls are to be
    // serialised.
    auto proxy = *p;
    int result = 0;
    std::thread([&] { result = separate->inner(); }).join();
    EXPECT_EQ(result, 41);
}

TEST(CGeneralPtr, MultiThreadOwnerDeletesOnceAcrossThreads) {
    g_destroyed = 0;
    CMTPtr p(new CCounted(7));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([copy = p]() mutable {
            // Each round copies, assigns and drops holders. After a lets go, b alone keeps this
            // round's share, so reading 7 shows that the object is still alive.
            for (int i = 0; i < 2000; ++i) {
                CMTPtr a(copy);
                CMTPtr b;
                b = a;
                a = CMTPtr();
                EXPECT_EQ(b->value, 7);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(g_destroyed, 0);
    // The copies captured by the threads are gone after the joins, which leaves p as the one
    // holder.
    EXPECT_EQ(p.count(), 1u);
    EXPECT_TRUE(p.unique());

    // The last holder may be on another thread.
    std::thread last([q = p]() mutable { q = CMTPtr(); });
    // Races with the release on the other thread. Whichever comes second deletes the object, and
    // the count must reach 1 destruction and not 2.
    p = nullptr;
    last.join();
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_FALSE(p.valid());
}

TEST(CGeneralPtr, CountsUniqueAndOwnership) {
    g_destroyed = 0;
    {
        CMTPtr a(new CCounted(1));
        EXPECT_EQ(a.count(), 1u);
        EXPECT_TRUE(a.unique());
        CMTPtr b(a);
        EXPECT_EQ(a.count(), 2u);
        EXPECT_FALSE(a.unique());
        // Assigning a pointer to itself, or to one that already shares the object, must neither
        // change the count nor release the object on the way.
        a = a;
        b = a;
        EXPECT_EQ(a.count(), 2u);
        {
            CMTPtr c;
            c = b;
            EXPECT_EQ(a.count(), 3u);
        }
        // Gives up only this share; b keeps the object alive and becomes its single holder.
        a = nullptr;
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(a.get(), nullptr);
        EXPECT_EQ(b.count(), 1u);
        EXPECT_EQ(b->value, 1);
        EXPECT_EQ(g_destroyed, 0);
        // b was the last holder of the first object, so that one is deleted during the assignment.
        b = new CCounted(2);
        EXPECT_EQ(g_destroyed, 1);
        // The first * yields the proxy and the second one the object behind it.
        EXPECT_EQ((**b).value, 2);
    }
    EXPECT_EQ(g_destroyed, 2);

    // Deleted through the virtual destructor.
    CDerivedCounted::derivedDestroyed = 0;
    { CMTPtr derived(new CDerivedCounted); }
    EXPECT_EQ(CDerivedCounted::derivedDestroyed, 1);

    // Lives on the stack, so the non-owning policies must leave it undeleted; g_destroyed has to
    // stay 0 when their blocks close.
    CCounted stackObject(3);
    g_destroyed = 0;
    {
        CMTNotPtr a(&stackObject);
        CMTNotPtr b(a);
        // The non-owning multi-thread policy counts its holders all the same.
        EXPECT_EQ(a.count(), 2u);
        EXPECT_FALSE(a.unique());
    }
    {
        CSTNotPtr a(&stackObject);
        CSTNotPtr b(a);
        EXPECT_FALSE(b.unique());
        EXPECT_EQ(b->value, 3);
    }
    EXPECT_EQ(g_destroyed, 0);

    {
        // Sharing is observed through unique() here: true for one holder, false for two, and true
        // again for b once a has let go.
        CSTPtr a(new CCounted(4));
        EXPECT_TRUE(a.unique());
        CSTPtr b(a);
        EXPECT_FALSE(a.unique());
        a = CSTPtr();
        EXPECT_TRUE(b.unique());
        EXPECT_EQ(g_destroyed, 0);
    }
    EXPECT_EQ(g_destroyed, 1);
}

namespace {
// Counts the calls of the object-lock policy; "unlocked" records whether the object was still alive.
class CLockCounting {
public:
    virtual ~CLockCounting() { alive = false; }
    void lock() { ++locks; }
    void unlock() {
        // Notes whether the object was alive at the moment of the call. An unlock after the
        // destructor would come too late.
        ++unlocks;
        unlockedAlive = alive;
    }
    int locks = 0;
    int unlocks = 0;
    bool alive = true;
    bool unlockedAlive = false;
};
using CObjectLockedPtr = CGeneralPtr<CLockCounting, CMTNotOwnerPolicy, CNoMethodLockPolicy, CObjectLockPolicy>;
} // namespace

TEST(CGeneralPtr, ObjectLockHoldsThePointeeWhileThePointerHoldsIt) {
    CLockCounting first;
    CLockCounting second;
    {
        // Taking the object locks it once, and the lock is released when this pointer lets go of
        // it.
        CObjectLockedPtr p(&first);
        EXPECT_EQ(first.locks, 1);
        EXPECT_EQ(first.unlocks, 0);
        p->lock();
        p->unlock();
        // One lock comes from the constructor and one from the explicit call through the pointer.
        // The arrow itself adds none.
        EXPECT_EQ(first.locks, 2) << "a dereference takes no object lock";
        // Takes the explicit pair out of the figures, so that from here on they count only what
        // the pointers do.
        first.locks = 1;
        first.unlocks = 0;
        {
            CObjectLockedPtr copy(p);
            EXPECT_EQ(first.locks, 2);
        }
        EXPECT_EQ(first.unlocks, 1);

        CObjectLockedPtr other(&second);
        // The assignment unlocks second and locks first a third time, after the locks by p and by
        // the copy that has since gone.
        other = p;
        EXPECT_EQ(second.unlocks, 1);
        EXPECT_EQ(first.locks, 3);
        other = p;
        EXPECT_EQ(first.locks, 3) << "assigning the same object again";
        // p gives back its lock on first, and second is locked again after its earlier release by
        // the other pointer.
        p = &second;
        EXPECT_EQ(first.unlocks, 2);
        EXPECT_EQ(second.locks, 2);
    }
    EXPECT_EQ(first.locks, first.unlocks);
    EXPECT_EQ(second.locks, second.unlocks);

    // Null pointers are built, copied, assigned and destroyed. There is no object to lock, so the
    // policy must not call through the pointer.
    CObjectLockedPtr empty;
    CObjectLockedPtr null(nullptr);
    CObjectLockedPtr copyOfNull(null);
    empty = null;

    // An owning pointer lets the object go before it deletes it.
    bool unlockedAlive = false;
    struct CSpy : CLockCounting {
        bool* seen;
        explicit CSpy(bool* s) : seen(s) {}
        // Here unlockedAlive is the inherited member, not the local variable of the same name
        // outside. The flag becomes true only if exactly one unlock came before this destructor,
        // while the object was alive.
        ~CSpy() override { *seen = unlocks == 1 && unlockedAlive; }
    };
    { CGeneralPtr<CLockCounting, CMTOwnerPolicy, CNoMethodLockPolicy, CObjectLockPolicy> p(new CSpy(&unlockedAlive)); }
    EXPECT_TRUE(unlockedAlive);
}

TEST(CGeneralPtr, SwapExchangesObjectsAndCountsWithoutCounting) {
    // Checked at compile time: swap must not throw, with plain counting as well as with object
    // locks.
    static_assert(noexcept(std::declval<CSTPtr&>().swap(std::declval<CSTPtr&>())));
    static_assert(noexcept(std::declval<CObjectLockedPtr&>().swap(std::declval<CObjectLockedPtr&>())));
    g_destroyed = 0;
    {
        CMTPtr a(new CCounted(1));
        CMTPtr shareOfA(a);
        CMTPtr b(new CCounted(2));
        CMTPtr empty;
        a.swap(b);
        EXPECT_EQ(a->value, 2);
        EXPECT_EQ(b->value, 1);
        // The counts travel with their objects. a now holds the object that has one holder, and b
        // the one it shares with shareOfA.
        EXPECT_EQ(a.count(), 1u);
        EXPECT_EQ(b.count(), 2u) << "b now shares the count of shareOfA";
        EXPECT_TRUE(b == shareOfA);
        // Swapping with an empty pointer moves the share over and leaves b with a count of 0.
        b.swap(empty);
        EXPECT_FALSE(b.valid());
        EXPECT_EQ(b.count(), 0u);
        EXPECT_EQ(empty.count(), 2u);
        EXPECT_EQ(g_destroyed, 0);
        // Brings the count from 2 to 1, and the next line to 0, which deletes the object there and
        // not before.
        empty = nullptr;
        shareOfA = nullptr;
        EXPECT_EQ(g_destroyed, 1) << "the swapped count still reached 0 once";
    }
    EXPECT_EQ(g_destroyed, 2);

    // Each object stays locked once, by whichever pointer holds it now.
    CLockCounting first;
    CLockCounting second;
    {
        CObjectLockedPtr p(&first);
        CObjectLockedPtr q(&second);
        p.swap(q);
        EXPECT_EQ(p.get(), &second);
        // Two locks in total are those of the two constructors; swapping neither locks nor
        // unlocks.
        EXPECT_EQ(first.locks + second.locks, 2);
        EXPECT_EQ(first.unlocks + second.unlocks, 0);
    }
    EXPECT_EQ(first.unlocks, 1);
    EXPECT_EQ(second.unlocks, 1);
}

namespace {
// A method-lock policy with state of its own that the pointer keeps across assignments: it is told
// each new object, and refuses the one marked so.
template <class T>
class CToldMethodLockPolicy {
public:
    static constexpr bool kLocks = false;
    CToldMethodLockPolicy() = default;
    explicit CToldMethodLockPolicy(T* object) : m_object(object) {}
    virtual ~CToldMethodLockPolicy() = default;

    void setObject(T* object) {
        // The refusal comes before anything is stored, so a refused object is neither kept nor
        // listed in told.
        if (object != nullptr && object->value == refused)
            throw 7;
        m_object = object;
        told.push_back(object);
    }
    CLockProxy<T, CToldMethodLockPolicy> createProxy() const {
        // The proxy takes a non-const policy pointer while this method is const, hence the cast.
        return CLockProxy<T, CToldMethodLockPolicy>(m_object, const_cast<CToldMethodLockPolicy*>(this));
    }

    static constexpr int refused = -1;
    std::vector<T*> told;
    int tag = 0;

protected:
    // This policy takes no lock, so there is nothing to release.
    void _freeLock() {}

private:
    T* m_object = nullptr;
};
using CToldPtr = CGeneralPtr<CCounted, CSTOwnerPolicy, CToldMethodLockPolicy>;
} // namespace

TEST(CGeneralPtr, AssigningAnObjectTellsAPolicyThatDeclaresSetObject) {
    g_destroyed = 0;
    CToldPtr p(new CCounted(1));
    // A value set on the policy part must survive later assignments, which shows that the policy
    // isn't rebuilt for each new object.
    p.tag = 5;
    auto* second = new CCounted(2);
    p = second;
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(p.tag, 5);
    // The first object reached the policy through its constructor, so only the assigned one is
    // listed.
    EXPECT_EQ(p.told, std::vector<CCounted*>{second});
    EXPECT_EQ(p->value, 2);
    EXPECT_TRUE(p.unique());

    // A policy that refuses the object: the object is taken and released again, the pointer is empty.
    CToldPtr other(p);
    // The old object is still held by other, so the one destruction added here is that of the
    // refused object. p ends up empty but keeps its tag, and other becomes the single holder.
    EXPECT_EQ(caught<int>([&] { p = new CCounted(CToldMethodLockPolicy<CCounted>::refused); }), 7);
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_FALSE(p.valid());
    EXPECT_EQ(p.tag, 5);
    EXPECT_EQ(other->value, 2);
    EXPECT_TRUE(other.unique());
    p = nullptr;
    // Clearing the pointer is reported to the policy too, so setObject() must cope with null.
    EXPECT_EQ(p.told.back(), nullptr);
}

TEST(CGeneralPtr, ValuesEnumsAndComparisons) {
    // The template must also compile for types without members. The value is read through get(),
    // which needs no proxy.
    CGeneralPtr<bool, CMTOwnerPolicy, CNoMethodLockPolicy> flag(new bool(true));
    EXPECT_TRUE(*flag.get());
    CGeneralPtr<CException::severity_t, CMTOwnerPolicy, CNoMethodLockPolicy> severity(
        new CException::severity_t(CException::warning));
    EXPECT_EQ(*severity.get(), CException::warning);

    CCounted* raw = new CCounted(5);
    CSTPtr a(raw);
    CSTPtr b(a);
    CSTPtr empty;
    CSTPtr otherEmpty;
    EXPECT_TRUE(a == raw);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a != empty);
    // Two empty pointers are equal, though they never shared anything.
    EXPECT_TRUE(empty == otherEmpty);
    EXPECT_TRUE(empty.isNull());
    // Empty means no holder at all, so unique() is false.
    EXPECT_FALSE(empty.unique());
}

TEST(CGeneralPtr, DeepCopy) {
    CSTPtr empty;
    EXPECT_EQ(empty.deepCopy(), nullptr);
    CSTPtr p(new CCounted(9));
    // deepCopy() returns a raw pointer to a separate object that the caller owns; the source
    // pointer doesn't count it.
    std::unique_ptr<CCounted> copy(p.deepCopy());
    ASSERT_NE(copy.get(), p.get());
    EXPECT_EQ(copy->value, 9);

    CGeneralPtr<CCounted, CMTOwnerPolicy, CMethodLockPolicy> lockedCounted(new CCounted(8));
    std::unique_ptr<CCounted> lockedCopy(lockedCounted.deepCopy());
    EXPECT_EQ(lockedCopy->value, 8);
}

TEST(CGeneralPtr, DereferencingAnEmptyPointerThrows) {
    struct Row {
        const char* where;
        std::function<void()> call;
        bool isConst;
    };
    CMTPtr p;
    // Refers to the same pointer through const, which selects the const overloads of * and ->.
    const CMTPtr& cp = p;
    CGeneralPtr<CSlow, CMTNotOwnerPolicy, CMethodLockPolicy> locked;
    CSTNotPtr notOwner;
    for (const Row& row : std::vector<Row>{
             {"CGeneralPtr::operator*", [&] { (void)(**p).value; }, false},
             {"CGeneralPtr::operator*", [&] { (void)(**cp).value; }, true},
             {"CGeneralPtr::operator->", [&] { (void)p->value; }, false},
             {"CGeneralPtr::operator->", [&] { (void)cp->value; }, true},
         }) {
        CException e = caught(row.call);
        EXPECT_EQ(e.where(), row.where);
        EXPECT_EQ(e.text(), "Cannot dereference pointer. (Pointee is null.)");
        EXPECT_EQ(e.file(), "class_a/standard/CGeneralPtr.h");
        EXPECT_EQ(e.module(), "standard");
        // The recorded object is the smart pointer itself. It is &p for the const rows too, since
        // cp refers to p.
        EXPECT_EQ(e.object(), &p);
        EXPECT_EQ(e.severity(), CException::error);
        std::string type = "class hlx::CGeneralPtr<(anonymous namespace)::CCounted, hlx::CMTOwnerPolicy, "
                           "hlx::CNoMethodLockPolicy, hlx::CNoObjectLockPolicy, hlx::CConstructorDeepCopyPolicy, "
                           "hlx::CLockProxy>";
        // The type name lists all template arguments, defaults included, so a change to the
        // template's parameters changes this text.
        EXPECT_EQ(e.className(), type + (row.isConst ? " const *" : " *"));
    }
    // The null check doesn't depend on the policies: a non-owning pointer and a locking one throw
    // as well.
    EXPECT_EQ(caught([&] { (void)notOwner->value; }).where(), "CGeneralPtr::operator->");
    EXPECT_EQ(caught([&] { locked->slow(); }).reason().format(), "Pointee is null.");
    EXPECT_FALSE(p.valid());
    EXPECT_EQ(p.get(), nullptr);
}

namespace {
// Keeps a share of each exception it is given, so the tests can inspect the copy and its holders
// afterwards.
class CFakeStack : public CIExceptionFacade {
public:
    void push(CGeneralPtr<CException, CMTOwnerPolicy, CNoMethodLockPolicy> exception) override {
        pushed.push_back(exception);
    }
    std::vector<CGeneralPtr<CException, CMTOwnerPolicy, CNoMethodLockPolicy>> pushed;
};
} // namespace

TEST(CException, AddToStackPushesOneCopyPerObject) {
    CException e;
    e.setMessage(CMessage("Cannot go on."));
    e.setWhere("Test::run");
    CFakeStack stack;
    // A null stack is ignored and doesn't mark the exception as stacked, so a later call can still
    // push it.
    e.addToStack(nullptr);
    EXPECT_FALSE(e.stacked());
    e.addToStack(&stack);
    // The first push marked the exception, so this second one does nothing and the stack still
    // holds one entry.
    e.addToStack(&stack);
    ASSERT_EQ(stack.pushed.size(), 1u);
    EXPECT_TRUE(e.stacked());
    EXPECT_NE(stack.pushed[0].get(), &e);
    EXPECT_EQ(stack.pushed[0]->where(), "Test::run");
    EXPECT_EQ(stack.pushed[0]->text(), "Cannot go on.");
    // The pushed copy doesn't carry the mark, which is set on the original only.
    EXPECT_FALSE(stack.pushed[0]->stacked());
    EXPECT_TRUE(stack.pushed[0].unique());

    CException copy(e);
    // A copy starts unmarked even though its source is stacked. It can therefore be pushed once
    // itself, giving the second entry.
    EXPECT_FALSE(copy.stacked());
    copy.addToStack(&stack);
    EXPECT_EQ(stack.pushed.size(), 2u);
}
