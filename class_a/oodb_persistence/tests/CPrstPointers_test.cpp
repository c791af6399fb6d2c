/*
 * Checks how persistent object pointers load, share, guard and free what they refer to, by storing
 * rows, pointing at them and counting reads, references and deletions. An access through * or ->
 * loads the row if no object is held yet, attaches the object to the pointer's strategy, which
 * sets its rights mask, and then lets the read through or refuses it. Copies of a keyed pointer
 * form a group of peers, and a load by one of them through such an access hands its object to the
 * rest. The fixture builds a new host and connection for each test, but the deletion and live
 * counters are static, so tests compare them with a value taken beforehand or reset them first.
 */
#include "oodb_persistence/testing/prst_failure.h"
#include "oodb_persistence/testing/prst_secured.h"

#include "oodb_persistence/CFirstClass.h"
#include "oodb_persistence/CPrstObjectPrototype.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "oodb_persistence/CPrstUserClassPtrList.h"
#include "oodb_persistence/CSecurityStrategy.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace prst_test;

namespace {

using Secured = TstSecuredKeyValue;
using Ptr = CPrstObjectPtr<Secured>;
using NotOwningPtr = CPrstNotOwningObjectPtr<Secured>;
using Strategy = CSecurityStrategy<Secured>;
using List = CPrstUserClassPtrList<TstKeyValue, Secured>;

// A strategy that counts its deletions.
class CountedStrategy : public Strategy {
public:
    using Strategy::Strategy;
    // Counting in the destructor makes a double delete or a leak of a strategy show up as a wrong
    // total.
    ~CountedStrategy() override { ++deleted; }
    // Shared by the whole test program, so SetUp sets it back to 0 and the tests can expect
    // absolute totals.
    static inline int32_t deleted = 0;
};

// Returns a raw strategy that the receiving pointer takes over and frees, even when that pointer's
// constructor throws. It refuses reads its token does not cover, unless uncheck() is called on it.
Strategy* checked(int32_t domain, int32_t rights = CAccessRights::read) {
    return new Strategy(tokenOf(domain, rights), Secured::consoleClassName());
}

// The object prototype of the secured class, counting what it makes and loads.
class CountedPrototype : public CPrstObjectPrototype<Secured> {
public:
    using CPrstObjectPrototype::CPrstObjectPrototype;
    // Counts the call before delegating, so an attempt that throws is counted as well. The other
    // overload, which takes an id, stands for loading a stored row and has its own counter.
    CPrstUserBase* create(CPrstContext* context) override {
        ++made;
        return CPrstObjectPrototype::create(context);
    }
    CPrstUserBase* create(const CPrstID& id, CPrstContext* context) override {
        ++loaded;
        return CPrstObjectPrototype::create(id, context);
    }
    int32_t made = 0;
    int32_t loaded = 0;
};

class Pointers : public ::testing::Test {
protected:
    // The host has to be loaded before the connection is built on it.
    void SetUp() override {
        host.load();
        db = std::make_unique<SecuredConnection>(host);
        CountedStrategy::deleted = 0;
    }
    // Pointers local to a test body are gone before this runs, so their objects are released while
    // the connection still exists.
    void TearDown() override { db.reset(); }

    CIFacadeRecorder& recorder() { return *host.recorder(); }
    CPrstDBSession* session() { return db->session(); }
    // The reads of rows since the last reset.
    int32_t reads() { return recorder().calls("fastSelect"); }
    // The key of each of them.
    std::vector<std::string> readKeys() {
        std::vector<std::string> keys;
        for (const std::vector<std::string>& call : recorder().arguments("fastSelect"))
            keys.push_back(call.at(1));
        return keys;
    }
    // object() only looks: it neither loads nor throws, so a test can see whether a pointer is
    // still empty without changing that.
    Secured* held(const Ptr& pointer) { return pointer.object(); }
    std::string keyOf(Secured* object) { return object->kkey.value(); }
    int32_t rows() { return db->secured->count("", "", 6, 0); }

    Host host;
    std::unique_ptr<SecuredConnection> db;
};

// Converts the pointers to the peer interface, the type that peers() holds, so the two sets
// compare equal. P cannot be deduced from braces that are empty, hence the explicit
// peersOf<Ptr>({}) in the callers.
template <class P>
std::set<CIPrstUserClassPeersPtr<Secured>*> peersOf(std::initializer_list<P*> pointers) {
    return std::set<CIPrstUserClassPeersPtr<Secured>*>(pointers.begin(), pointers.end());
}

// The refusal of a read, through either access form.
void expectRefused(hlx::CException e, const Secured* object, const Strategy* strategy) {
    EXPECT_EQ(e.message().formatted(),
              "Unable to read object " + std::to_string(object->oid()) + " of type keyvalue.");
    EXPECT_EQ(e.reason().formatted(), "Access denied");
    EXPECT_EQ(e.where(), "CSecurityStrategy::_readThrow");
    EXPECT_EQ(e.module(), "oodb_persistence");
    EXPECT_EQ(e.message().module(), "oodb_persistence");
    EXPECT_EQ(e.reason().module(), "oodb_persistence");
    EXPECT_EQ(e.severity(), hlx::CException::error);
    EXPECT_EQ(e.errorCode(), 0u);
    EXPECT_EQ(e.object(), strategy);
    EXPECT_NE(e.className().find("CSecurityStrategy"), std::string::npos) << e.className();
    EXPECT_NE(e.file().find("oodb_persistence/CSecurityStrategy"), std::string::npos) << e.file();
}

// The texts and place of a failure of the pointer templates, raised in the pointer's header.
void expectThrown(hlx::CException e, const std::string& message, const std::string& reason, const std::string& where) {
    EXPECT_EQ(e.message().formatted(), message);
    EXPECT_EQ(e.reason().formatted(), reason);
    EXPECT_EQ(e.where(), where);
    EXPECT_EQ(e.module(), "oodb_persistence");
    EXPECT_EQ(e.severity(), hlx::CException::error);
    EXPECT_EQ(e.errorCode(), 0u);
    EXPECT_NE(e.file().find("oodb_persistence/CPrstUserClassPtr"), std::string::npos) << e.file();
}

// Unlike a refused read, this failure comes from the pointer itself, so the exception's object
// must be the address of the pointer that was dereferenced.
void expectNoObject(hlx::CException e, const void* pointer, const std::string& type) {
    expectThrown(e, "Cannot dereference persistent object of type '" + type + "'.", "No such object.",
                 "CPrstUserClassPtr<REF_CLASS,OWNP,MLP,OLP,DLP,LOCK_PROXY,RGP>::_createIf");
    EXPECT_EQ(e.object(), pointer);
}

} // namespace

// Loading and peers.

TEST_F(Pointers, ALazyPointerReadsItsRowOnceOnItsFirstAccess) {
    const int32_t pk = db->store("3", "lazy");
    // Clears what store() recorded, so that the counts below belong to the pointer alone.
    recorder().reset();
    // The arguments are session, id, whether to load at once, an object to use, and a strategy.
    // With false and no object the pointer stays empty until its first access; with a null
    // strategy it reads as trusted.
    Ptr pointer(session(), Secured::idOf(pk), false, nullptr, nullptr);
    EXPECT_EQ(pointer.object(), nullptr);
    EXPECT_EQ(reads(), 0);
    EXPECT_EQ(pointer->kkey.value(), "lazy");
    EXPECT_EQ(readKeys(), std::vector<std::string>{std::to_string(pk)});
    EXPECT_EQ((**pointer).kkey.value(), "lazy");
    EXPECT_EQ(pointer->subclass.value(), "3");
    // Three accesses have gone by, through both forms, and still only the first one read the row.
    EXPECT_EQ(reads(), 1);
    EXPECT_EQ(pointer.id().className(), Secured::classNameConstant());
}

TEST_F(Pointers, CopiesOfAKeyedPointerShareOneLoadAndCloseRanksWhenOneGoes) {
    const int32_t pk = db->store("3", "shared");
    Ptr a(session(), Secured::idOf(pk), false, nullptr, nullptr);
    auto b = std::make_unique<Ptr>(a);
    Ptr c(*b);
    // A pointer never lists itself: with three copies in the group, each one has the two others as
    // peers.
    EXPECT_EQ(a.peers(), peersOf<Ptr>({b.get(), &c}));
    EXPECT_EQ(b->peers(), peersOf<Ptr>({&a, &c}));
    EXPECT_EQ(c.peers(), peersOf<Ptr>({&a, b.get()}));

    recorder().reset();
    EXPECT_EQ(c->kkey.value(), "shared");
    EXPECT_EQ(readKeys(), std::vector<std::string>{std::to_string(pk)});
    ASSERT_NE(held(c), nullptr);
    EXPECT_EQ(held(a), held(c));
    EXPECT_EQ(held(*b), held(c));
    // One reference for each of a, *b and c, although only c was accessed.
    EXPECT_EQ(held(c)->refCount(), 3);
    EXPECT_EQ(a->kkey.value(), "shared");
    EXPECT_EQ(reads(), 1);

    // Destroying a member must take it out of the sets of those that remain. Otherwise a and c
    // would keep the address of a dead pointer and use it at the next load.
    b.reset();
    EXPECT_EQ(a.peers(), peersOf<Ptr>({&c}));
    EXPECT_EQ(c.peers(), peersOf<Ptr>({&a}));
    EXPECT_EQ(held(c)->refCount(), 2);
}

TEST_F(Pointers, ACopyOfAKeylessPointerSharesItsObjectButFormsNoGroup) {
    auto* object = new Secured(&db->objects, true);
    Ptr a(session(), object, nullptr);
    EXPECT_FALSE(a.hasKey());
    Ptr b(a);
    EXPECT_EQ(held(b), object);
    // The reference count alone keeps the object alive for both. No group is needed, since there
    // is no key from which a later load could be shared.
    EXPECT_EQ(object->refCount(), 2);
    EXPECT_TRUE(a.peers().empty());
    EXPECT_TRUE(b.peers().empty());
}

TEST_F(Pointers, APeersLoadReplacesTheObjectThatValidLoadedAlone) {
    const int32_t pk = db->store("3");
    Ptr a(session(), Secured::idOf(pk), false, nullptr, nullptr);
    Ptr b(a);
    // valid() loads for this pointer only and does not pass the object on, so b is still empty
    // afterwards. Access through * or -> does pass it on.
    ASSERT_TRUE(a.valid());
    Secured* first = held(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(held(b), nullptr);

    // Taken just before b loads. That load puts b's object into a as well, and the earlier one,
    // which only a held, is deleted. From then on first dangles, so a raw pointer taken after
    // valid() must not be kept across an access by a peer.
    const int32_t deleted = Secured::deleted;
    *b;
    EXPECT_NE(held(b), nullptr);
    EXPECT_EQ(held(a), held(b));
    EXPECT_EQ(Secured::deleted, deleted + 1);
}

TEST_F(Pointers, APointerLoadingWithoutAKeyMakesAnObjectStoredAsANewRowAtItsCommit) {
    const int32_t before = rows();
    // Asking to load with an id that has no key makes a new object instead. Its row appears only
    // at the commit, which also gives the pointer a key.
    Ptr pointer(session(), Secured::newID(), true, nullptr, nullptr);
    ASSERT_NE(held(pointer), nullptr);
    EXPECT_EQ(pointer.id(), held(pointer)->id());
    pointer->kkey = "made";
    pointer->commit(2, 6);
    EXPECT_EQ(rows(), before + 1);
    EXPECT_TRUE(pointer.hasKey());

    // A second pointer with the same id reads the row back, which shows that the value reached the
    // store and not just the first object.
    Ptr again(session(), pointer.id(), false, nullptr, nullptr);
    EXPECT_EQ(again->kkey.value(), "made");
}

TEST_F(Pointers, AnObjectPrototypeServesLoadsAndMakesUnlessAnObjectIsGiven) {
    const int32_t pk = db->store("3", "proto");
    Secured* own = db->secured->newInstance(true);
    Ptr samplePointer(session(), own, nullptr);
    // The raw pointer is kept to read the counters after the prototype has been handed to the
    // factory. It has to be registered before the first pointer below loads, or that load would
    // not be counted.
    auto* prototype = new CountedPrototype(samplePointer, db->context.abstractFactory()->objectFactory());
    db->context.abstractFactory()->objectFactory()->_insert(Secured::classNameConstant(),
                                                          CIPrstObjectPrototypePtr(prototype));

    Ptr lazy(session(), Secured::idOf(pk), false, nullptr, nullptr);
    EXPECT_EQ(lazy->kkey.value(), "proto");
    EXPECT_EQ(prototype->loaded, 1);
    Ptr made(session(), Secured::newID(), true, nullptr, nullptr);
    EXPECT_EQ(prototype->made, 1);
    EXPECT_TRUE(made->isPersistent());

    // An object passed in is used as it is: it is filled from the row when there is a key, and
    // taken as the new object when there is none. Both prototype counters therefore stay at 1.
    auto* given = new Secured(&db->objects, true);
    Ptr loadedInto(session(), Secured::idOf(pk), true, given, nullptr);
    EXPECT_EQ(held(loadedInto), given);
    EXPECT_EQ(given->kkey.value(), "proto");
    auto* fresh = new Secured(&db->objects, true);
    Ptr madeInto(session(), Secured::newID(), true, fresh, nullptr);
    EXPECT_EQ(held(madeInto), fresh);
    EXPECT_EQ(prototype->loaded, 1);
    EXPECT_EQ(prototype->made, 1);
}

// Groups stay on one record and one reader.

TEST_F(Pointers, AssigningAcrossKeysLeavesEachGroupOnItsOwnRecord) {
    const int32_t five = db->store("3", "five");
    const int32_t nine = db->store("3", "nine");
    Ptr a(session(), Secured::idOf(five), false, nullptr, nullptr);
    Ptr formerPeer(a);
    Ptr b(session(), Secured::idOf(nine), false, nullptr, nullptr);
    Ptr peerOfB(b);

    // The assignment changes a's key, so a has to leave the group of "five" and join that of
    // "nine". If it stayed in the old group, the load by formerPeer below would put the object of
    // "five" into a pointer whose id says "nine".
    a = b;
    EXPECT_EQ(formerPeer.peers(), peersOf<Ptr>({}));
    EXPECT_EQ(a.peers(), peersOf<Ptr>({&b, &peerOfB}));

    EXPECT_EQ(formerPeer->kkey.value(), "five");
    // Still empty: the load by its former peer no longer reaches it.
    EXPECT_EQ(held(a), nullptr);
    EXPECT_EQ(b->kkey.value(), "nine");
    EXPECT_EQ(keyOf(held(a)), "nine");
    EXPECT_EQ(keyOf(held(peerOfB)), "nine");
    EXPECT_EQ(a.id().topLevel().pk(), nine);
}

TEST_F(Pointers, AssigningATrustedPointerToACheckedOneSplitsTheirGroup) {
    const int32_t pk = db->store("7");
    Ptr a(session(), Secured::idOf(pk), false, nullptr, checked(3));
    Ptr formerPeer(a);
    Ptr trusted(session(), Secured::idOf(pk), false, nullptr, nullptr);
    Ptr peerOfTrusted(trusted);

    // The key is the same on both sides, yet the groups must part, because peers share one object
    // and that object has one rights mask. In a common group the trusted pointer's full rights
    // would reach the checked one, or the refused mask would reach the trusted one.
    a = trusted;
    EXPECT_EQ(a.strategy(), nullptr);
    EXPECT_NE(formerPeer.strategy(), nullptr);
    EXPECT_THROW(**formerPeer, hlx::CException);
    // The refusal comes after the load, so the object is there, with an empty mask. The row is
    // stored for domain 7 and the token covers domain 3.
    ASSERT_NE(held(formerPeer), nullptr);
    EXPECT_EQ(held(formerPeer)->accessRights().mask(), 0);
    EXPECT_EQ(held(a), nullptr);
    EXPECT_EQ(held(trusted), nullptr);
    EXPECT_EQ(held(peerOfTrusted), nullptr);

    // The trusted group loads an object of its own with full rights, whatever happened to the
    // checked pointer on the same row.
    EXPECT_EQ(trusted->subclass.value(), "7");
    EXPECT_EQ(held(a), held(trusted));
    EXPECT_EQ(held(a)->accessRights().mask(), CAccessRights::all);
}

TEST_F(Pointers, ErasingAnElementOfAListKeepsThePeersOutsideOnTheirRecords) {
    List list(session());
    std::vector<int32_t> keys;
    for (const char* key : {"first", "middle", "last"}) {
        keys.push_back(db->store("3", key));
        list.push_back(Ptr(session(), Secured::idOf(keys.back()), false, nullptr, nullptr));
    }
    std::vector<std::unique_ptr<Ptr>> outside;
    for (Ptr& element : list)
        outside.push_back(std::make_unique<Ptr>(element));

    // Once "middle" is erased, slot 1 stands for "last". That slot has to drop its old peer and
    // take over the one of "last", so outside[2] now finds its peer at &list[1] and outside[1] has
    // none left.
    list.erase(list.begin() + 1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(outside[1]->peers(), peersOf<Ptr>({}));
    EXPECT_EQ(outside[0]->peers(), peersOf<Ptr>({&list[0]}));
    EXPECT_EQ(outside[2]->peers(), peersOf<Ptr>({&list[1]}));

    EXPECT_EQ((*outside[2])->kkey.value(), "last");
    EXPECT_EQ(held(list[1]), held(*outside[2]));
    EXPECT_EQ(held(list[0]), nullptr);
    EXPECT_EQ(held(*outside[0]), nullptr);
    // The copy outside still loads "middle", although the element it was copied from is gone from
    // the list.
    EXPECT_EQ((*outside[1])->kkey.value(), "middle");
    EXPECT_EQ(list[0]->kkey.value(), "first");
    EXPECT_EQ(held(*outside[0]), held(list[0]));
}

// Failures.

TEST_F(Pointers, APointerWithoutObjectOrKeyRefusesAccessButNotValid) {
    // Neither a key to load from nor a request to make an object: access throws, while valid()
    // just answers false.
    Ptr pointer(session(), Secured::newID(), false, nullptr, nullptr);
    expectNoObject(prstFailure<15>([&] { *pointer; }), &pointer, Secured::kTable);
    expectNoObject(prstFailure<15>([&] { pointer->kkey.value(); }), &pointer, Secured::kTable);
    const Ptr& constant = pointer;
    expectNoObject(prstFailure<15>([&] { *constant; }), &pointer, Secured::kTable);
    EXPECT_FALSE(pointer.valid());
    EXPECT_EQ(pointer.object(), nullptr);

    // A transient pointer needs no object, yet hands out none.
    pointer.setPersistent(false);
    EXPECT_TRUE(pointer.valid());
    expectNoObject(prstFailure<15>([&] { *pointer; }), &pointer, Secured::kTable);

    // Built without an id, so the message cannot name the table and says "undefined" instead.
    Ptr empty(session(), nullptr);
    expectNoObject(prstFailure<15>([&] { *empty; }), &empty, "undefined");
}

TEST_F(Pointers, PeerRegistrationRefusesNullAndKeepsOneEntryPerPeer) {
    Ptr a(session(), Secured::idOf(1), false, nullptr, nullptr);
    Ptr b(session(), Secured::idOf(1), false, nullptr, nullptr);
    expectThrown(prstFailure<15>([&] { a.registerPeer(nullptr); }), "Cannot register peer object.", "Invalid value.",
                 "CPrstLink2ManyAttr::registerPeer");
    expectThrown(prstFailure<15>([&] { a.deRegisterPeer(nullptr); }), "Cannot deregister peer object.",
                 "Invalid value.", "CPrstLink2ManyAttr::deRegisterPeer");
    // Registering the same peer twice leaves one entry, so a single deregistration removes it
    // completely. Deregistering a pointer that is not in the set, here a itself, changes nothing.
    a.registerPeer(&b);
    a.registerPeer(&b);
    EXPECT_EQ(a.peers().size(), 1u);
    a.deRegisterPeer(&a);
    EXPECT_EQ(a.peers().size(), 1u);
    a.deRegisterPeer(&b);
    EXPECT_TRUE(a.peers().empty());
}

TEST_F(Pointers, WithoutASessionNothingIsLoadedOrMade) {
    const auto expectNoFactory = [](hlx::CException e, const std::string& step) {
        expectThrown(e, "Unable to find a factory for class 'TstSecuredKeyValue'.", "No such factory.",
                     "CPrstUserClassPtr<REF_CLASS,OWNP,MLP,OLP,DLP,LOCK_PROXY,RGP>::" + step);
    };
    Ptr lazy(nullptr, Secured::idOf(1), false, nullptr, nullptr);
    expectNoFactory(prstFailure<14>([&] { *lazy; }), "_load");
    // Here valid() throws instead of answering false: there is a key to load, but without a
    // session no factory can be found to do it.
    expectNoFactory(prstFailure<14>([&] { lazy.valid(); }), "_load");
    // Without a key the constructor takes the path that makes an object, so the failure names
    // _createNew and not _load.
    expectNoFactory(prstFailure<14>([&] { Ptr made(nullptr, Secured::newID(), true, nullptr, checked(3)); }),
                    "_createNew");
}

// Lifetimes.

TEST_F(Pointers, AnObjectLivesUntilTheLastOwningPointerGoes) {
    const int32_t deleted = Secured::deleted;
    auto* object = new Secured(&db->objects, true);
    auto first = std::make_unique<Ptr>(session(), object, nullptr);
    // Built from the raw pointer, not copied from first. This works because the count lives in the
    // object, so both owners see the same number.
    auto second = std::make_unique<Ptr>(session(), object, nullptr);
    EXPECT_EQ(object->refCount(), 2);
    {
        Ptr copy(*second);
        EXPECT_EQ(object->refCount(), 3);
    }
    EXPECT_EQ(object->refCount(), 2);
    first.reset();
    EXPECT_EQ(Secured::deleted, deleted);
    second.reset();
    EXPECT_EQ(Secured::deleted, deleted + 1);
}

TEST_F(Pointers, TheLastCopyOfANotOwningPointerFreesItsStrategyButNeverTheObject) {
    const int32_t pk = db->store("3");
    Ptr owner(session(), Secured::idOf(pk), true, nullptr, nullptr);
    Secured* object = held(owner);
    {
        // The non-owning pointer adds no reference, but its strategy still attaches to the object
        // and sets its rights. The copy shares that strategy, which must go exactly once, with the
        // last of the two.
        NotOwningPtr pointer(session(), object, new CountedStrategy(tokenOf(3), Secured::consoleClassName()));
        EXPECT_TRUE(object->accessRights().has(CAccessRights::read));
        NotOwningPtr copy(pointer);
        EXPECT_EQ(copy->kkey.value(), "k");
    }
    EXPECT_EQ(CountedStrategy::deleted, 1);
    EXPECT_EQ(held(owner), object);
    // Only the owner's reference is left. The departing strategy also cleared the rights it had
    // set, so the mask is 0 again.
    EXPECT_EQ(object->refCount(), 1);
    EXPECT_EQ(object->accessRights().mask(), 0);

    // Nothing would ever delete what it loaded.
    NotOwningPtr keyed(session(), Secured::idOf(pk), false, nullptr, nullptr);
    expectNoObject(prstFailure<15>([&] { *keyed; }), &keyed, Secured::kTable);
    EXPECT_FALSE(keyed.valid());
    // Loading at construction fails in the same way as a later access: a non-owning pointer has to
    // be given its object.
    prstFailure<15>([&] { NotOwningPtr loading(session(), Secured::idOf(pk), true, nullptr, nullptr); });
}

TEST_F(Pointers, AStrategyIsDeletedOnceWhenTheLastPointerCarryingItGoes) {
    const int32_t pk = db->store("3");
    {
        auto first = std::make_unique<Ptr>(session(), Secured::idOf(pk), true, nullptr,
                                           new CountedStrategy(tokenOf(3), Secured::consoleClassName()));
        Strategy* strategy = first->strategy();
        Ptr copy(*first);
        Ptr assigned(session(), new CountedStrategy(tokenOf(3), Secured::consoleClassName()));
        // The strategy that assigned brought along loses its only carrier and is deleted, which
        // makes the total 1. The one from first now has three carriers.
        assigned = copy;
        EXPECT_EQ(CountedStrategy::deleted, 1);
        EXPECT_EQ(assigned.strategy(), strategy);
        first.reset();
        // With first gone and copy overwritten by an empty pointer, assigned is the last carrier.
        // The total stays at 1 and the strategy still works for the read that follows.
        copy = Ptr(session(), nullptr);
        EXPECT_EQ(CountedStrategy::deleted, 1);
        EXPECT_EQ(assigned->kkey.value(), "k");
    }
    EXPECT_EQ(CountedStrategy::deleted, 2);

    // Two empty pointers: the composition has nothing to assign, the strategy still moves over.
    {
        Ptr target(session(), Secured::idOf(pk), false, nullptr,
                   new CountedStrategy(tokenOf(3), Secured::consoleClassName()));
        Ptr source(session(), Secured::idOf(pk), false, nullptr,
                   new CountedStrategy(tokenOf(3), Secured::consoleClassName()));
        target = source;
        // The target's own strategy is freed by the assignment (3). The shared one is freed when
        // both pointers leave the scope (4).
        EXPECT_EQ(CountedStrategy::deleted, 3);
        EXPECT_EQ(target.strategy(), source.strategy());
        EXPECT_EQ(target.peers(), peersOf<Ptr>({&source}));
    }
    EXPECT_EQ(CountedStrategy::deleted, 4);

    // Also when the constructor fails.
    prstFailure<14>([&] {
        Ptr failing(nullptr, Secured::idOf(pk), true, nullptr,
                    new CountedStrategy(tokenOf(3), Secured::consoleClassName()));
    });
    // The constructor had already taken over the strategy when the load failed for lack of a
    // session, so it is the one that must delete it.
    EXPECT_EQ(CountedStrategy::deleted, 5);
}

TEST_F(Pointers, AnAttachThatFailsFreesALoadedObjectAndKeepsAPeersOne) {
    const int32_t pk = db->store("3", "k", Secured::kUnreadable);
    const int32_t live = Secured::live;
    const int32_t deleted = Secured::deleted;
    Ptr loading(session(), Secured::idOf(pk), false, nullptr, checked(3));
    // The row itself loads, but attaching the object to the strategy fails. The pointer was its
    // only owner, so it deletes the object and stays empty.
    hlx::CException e = prstFailure<14>([&] { *loading; });
    EXPECT_EQ(e.message().formatted(), "Cannot load the secured object record.");
    EXPECT_EQ(held(loading), nullptr);
    EXPECT_EQ(Secured::live, live);
    EXPECT_EQ(Secured::deleted, deleted + 1);

    // Trusted: no token, so the record is never asked.
    Ptr trusted(session(), Secured::idOf(pk), true, nullptr, nullptr);
    Secured* object = held(trusted);
    Ptr receiving(session(), Secured::idOf(pk), false, nullptr, checked(3));
    // The same failure on an object that trusted already owns. Here receiving may give back only
    // its own reference: deleting the object would leave trusted with a dangling pointer.
    prstFailure<14>([&] { receiving.assignObject(&trusted); });
    EXPECT_EQ(held(receiving), nullptr);
    EXPECT_EQ(held(trusted), object);
    EXPECT_EQ(object->refCount(), 1);
    EXPECT_EQ(trusted->kkey.value(), "k");
}

// Read checks.

TEST_F(Pointers, ACheckedStrategyHandsOutOnlyWhatTheTokenMayRead) {
    const int32_t three = db->store("3", "three");
    const int32_t seven = db->store("7", "seven");
    Ptr readable(session(), Secured::idOf(three), false, nullptr, checked(3));
    EXPECT_EQ(readable->kkey.value(), "three");
    Ptr refused(session(), Secured::idOf(seven), false, nullptr, checked(3));
    const hlx::CException star = hlx::test::caught([&] { (**refused).kkey.value(); });
    // A refused object stays loaded and held. It is needed here because the expected message
    // contains its oid.
    ASSERT_NE(held(refused), nullptr);
    expectRefused(star, held(refused), refused.strategy());
    const hlx::CException arrow = hlx::test::caught([&] { refused->kkey.value(); });
    expectRefused(arrow, held(refused), refused.strategy());
    const Ptr& constant = refused;
    // The const and non-const operators must raise the refusal from the same source line, while *
    // and -> raise it from different ones.
    EXPECT_EQ(hlx::test::caught([&] { (**constant).kkey.value(); }).line(), star.line());
    EXPECT_EQ(hlx::test::caught([&] { constant->kkey.value(); }).line(), arrow.line());
    EXPECT_NE(star.line(), arrow.line());
    EXPECT_EQ(held(refused)->accessRights().mask(), 0);
    EXPECT_EQ(refused.strategy()->object(), held(refused));

    for (const int32_t pk : {three, seven}) {
        // A token for domain 0 reads both rows and gets the full mask, although checked() granted
        // it read only.
        Ptr administrator(session(), Secured::idOf(pk), false, nullptr, checked(0));
        EXPECT_NO_THROW(administrator->kkey.value());
        EXPECT_EQ(held(administrator)->accessRights().mask(), CAccessRights::all);
        Ptr trusted(session(), Secured::idOf(pk), false, nullptr, nullptr);
        EXPECT_NO_THROW(trusted->kkey.value());
    }
}

TEST_F(Pointers, AnUncheckedStrategyGivesWriteAtMostAndNeverRefuses) {
    const int32_t pk = db->store("3");
    struct Case {
        const char* what;
        int32_t rights;
        const char* table;
        // The mask that the loaded object should carry. Only create leads to write here: read and
        // write together, without create, give none.
        int32_t expected;
        // The rights of a line of the class's own beside, when not -1.
        int32_t ownLine = -1;
    };
    const std::vector<Case> cases{
        {"create on the table", CAccessRights::create, "keyvalue", CAccessRights::write},
        {"create on all tables, which the table's own line narrows", CAccessRights::create, "*", CAccessRights::none,
         CAccessRights::read},
        {"the table's own line grants what all tables lack", CAccessRights::read, "*", CAccessRights::write,
         CAccessRights::create},
        {"create on all tables", CAccessRights::create, "*", CAccessRights::write},
        {"read, write and create", CAccessRights::read | CAccessRights::write | CAccessRights::create, "keyvalue",
         CAccessRights::write},
        {"read and write", CAccessRights::read | CAccessRights::write, "keyvalue", CAccessRights::none},
        {"create on another table", CAccessRights::create, "domain", CAccessRights::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The token is for domain 7 while the row is stored for domain 3. Create still yields
        // write, so the domain of the record does not count for an unchecked strategy.
        CUserAccessToken token = tokenOf(7, c.rights, c.table);
        if (c.ownLine != -1)
            token.grantAccess(CDomainID(7), Secured::consoleClassName(), c.ownLine);
        auto* strategy = new Strategy(token, Secured::consoleClassName());
        strategy->uncheck();
        Ptr pointer(session(), Secured::idOf(pk), false, nullptr, strategy);
        // Access goes through even in the cases that end with no rights at all, since an unchecked
        // strategy only sets the mask.
        EXPECT_NO_THROW(pointer->kkey.value());
        EXPECT_EQ(held(pointer)->accessRights().mask(), c.expected);
    }
}

TEST_F(Pointers, ADetachedObjectIsRefusedByALaterCheckedRead) {
    const int32_t pk = db->store("3");
    Ptr pointer(session(), Secured::idOf(pk), false, nullptr, checked(3));
    EXPECT_NO_THROW(**pointer);
    // Detaching clears the object's rights but leaves it in the pointer, so the next read finds an
    // empty mask and is refused, although the same read passed a moment ago.
    pointer.strategy()->detach();
    EXPECT_EQ(held(pointer)->accessRights().mask(), 0);
    expectRefused(hlx::test::caught([&] { **pointer; }), held(pointer), pointer.strategy());

    // Nothing attached: nothing to clear.
    Strategy alone(tokenOf(3), Secured::consoleClassName());
    alone.detach();
    alone.setObject(nullptr);
    EXPECT_EQ(alone.object(), nullptr);
}

TEST_F(Pointers, AClassWithoutASecuredRecordIsNeverRefused) {
    // The pointer takes over the released object. The token grants nothing, yet the object gets
    // full rights, because its class has no secured record to check against.
    CPrstObjectPtr<TstKeyValue> pointer(session(), db->create("plain", "v").release(),
                                        new CSecurityStrategy<TstKeyValue>(CUserAccessToken(), "keyvalue"));
    EXPECT_EQ(pointer->kkey.value(), "plain");
    EXPECT_EQ(pointer.object()->accessRights().mask(), CAccessRights::all);
    EXPECT_EQ(CFirstClass<TstKeyValue>(pointer.object()).uniqueID(), 0);
}

TEST_F(Pointers, TheFirstClassHolderAsksOnlySecuredClassesForTheirID) {
    EXPECT_EQ(kPrstFirstClass<Secured>, 1);
    EXPECT_EQ(kPrstFirstClass<TstKeyValue>, 0);
    // The 0 form answers 0 without touching the object, so even a null pointer will do. The 1 form
    // asks the object, which answers -1 until it has been stored.
    EXPECT_EQ((CFirstClass<Secured, 0>(nullptr).uniqueID()), 0);
    Secured fresh(&db->objects, true);
    EXPECT_EQ((CFirstClass<Secured, 1>(&fresh).uniqueID()), -1);
    Ptr stored(session(), Secured::idOf(db->store("3")), true, nullptr, nullptr);
    EXPECT_NE(held(stored)->oid(), -1);
    EXPECT_EQ(CFirstClass<Secured>(held(stored)).uniqueID(), held(stored)->oid());
}

TEST_F(Pointers, ACheckedPointerThatLosesItsLastObjectToAPeerStaysChecked) {
    const int32_t pk = db->store("7");
    Ptr pointer(session(), Secured::idOf(pk), false, nullptr, checked(3));
    Ptr peer(pointer);
    // Loads an object for pointer alone, so that the access by its peer has something to replace.
    ASSERT_TRUE(pointer.valid());
    const int32_t deleted = Secured::deleted;
    // The peer loads a second object, which replaces and deletes the first before the read is
    // refused. The shared strategy has to survive losing its object and attach to the new one;
    // otherwise pointer would hold a domain 7 row with no check on it.
    EXPECT_THROW(**peer, hlx::CException);
    EXPECT_EQ(Secured::deleted, deleted + 1);
    ASSERT_NE(held(pointer), nullptr);
    EXPECT_EQ(held(pointer), held(peer));
    EXPECT_EQ(pointer.strategy(), peer.strategy());
    expectRefused(hlx::test::caught([&] { **pointer; }), held(pointer), pointer.strategy());
}

// Filtered lists.

TEST_F(Pointers, AFilteredListKeepsWhatTheTokenMayReadInSelectionOrder) {
    const std::vector<std::pair<const char*, const char*>> stored{
        {"a", "3"}, {"b", "7"}, {"c", "3"}, {"d", "7"}, {"e", "3"}};
    for (const auto& [key, domains] : stored)
        db->store(domains, key);
    // Selects afresh on each call, because the list built from a selection takes over its objects.
    const auto select = [&] { return db->secured->select("", CPrstSelectArgs(), 6, 0, 50); };

    const int32_t deleted = Secured::deleted;
    List filtered(session(), tokenOf(3), select());
    // The objects of "b" and "d" are for domain 7 only, so the filter deletes them. Their rows
    // stay, as the count of 5 below shows.
    EXPECT_EQ(Secured::deleted, deleted + 2);
    std::vector<std::string> keys;
    for (Ptr& element : filtered)
        keys.push_back(element->kkey.value());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_EQ(rows(), 5);
    ASSERT_NE(filtered.strategy(), nullptr);
    EXPECT_EQ(filtered.strategy()->tableName(), "keyvalue");
    // Each element needs its own strategy, since a strategy is attached to one object at a time.
    // The list's own strategy is separate from those.
    EXPECT_NE(filtered[0].strategy(), filtered.strategy());
    EXPECT_NE(filtered[0].strategy(), filtered[1].strategy());

    {
        List copy(filtered);
        EXPECT_EQ(copy.strategy(), filtered.strategy());
        EXPECT_EQ(copy.size(), 3u);
    }
    // The copy shared this strategy and is gone by now, so its end must not have freed it.
    EXPECT_EQ(filtered.strategy()->tableName(), "keyvalue");

    List all(session(), select());
    EXPECT_EQ(all.size(), 5u);
    EXPECT_EQ(all.strategy(), nullptr);
    EXPECT_EQ(all[1]->kkey.value(), "b");
    // A null selection is accepted and gives an empty list.
    List none(session(), tokenOf(3), nullptr);
    EXPECT_TRUE(none.empty());
}

TEST_F(Pointers, AListWhoseThirdObjectFailsToAttachFreesEveryObject) {
    for (const char* kclass : {"", "", Secured::kUnreadable, "", ""})
        db->store("3", "k", kclass);
    const int32_t live = Secured::live;
    auto* raw = db->secured->select("", CPrstSelectArgs(), 6, 0, 50);
    ASSERT_EQ(raw->size(), 5u);
    // The constructor throws at the third object, after two have been attached and before the last
    // two are reached. Those five must all be freed, so raw is no longer usable after this call.
    hlx::CException e = prstFailure<14>([&] { List list(session(), tokenOf(3), raw); });
    EXPECT_EQ(e.message().formatted(), "Cannot load the secured object record.");
    EXPECT_EQ(Secured::live, live);
}

// Object prototypes.

TEST_F(Pointers, AnObjectPrototypeMakesStoredObjectsFromASampleThatIsNot) {
    // The sample is deliberately not persistent, to show that objects made from it are persistent
    // all the same and do not copy that state.
    Secured* sample = db->secured->newInstance(false);
    Ptr samplePointer(session(), sample, nullptr);
    ASSERT_FALSE(sample->isPersistent());
    CPrstObjectPrototype<Secured> prototype(samplePointer, db->context.abstractFactory()->objectFactory());
    EXPECT_EQ(prototype.sample(), sample);
    EXPECT_EQ(prototype.constSample(), sample);

    const int32_t before = rows();
    // create() returns an object owned by the caller, hence the unique_ptr. With a null context
    // the object gets the one the sample has.
    std::unique_ptr<CPrstUserBase> made(prototype.create(nullptr));
    auto* inserted = dynamic_cast<Secured*>(made.get());
    ASSERT_NE(inserted, nullptr);
    EXPECT_TRUE(inserted->isPersistent());
    EXPECT_EQ(inserted->context(), &db->objects);
    inserted->kkey = "inserted";
    inserted->commit(2, 6);
    EXPECT_EQ(rows(), before + 1);

    CPrstContext other(nullptr);
    other.setController(&db->context.controller());
    other.setSession(session());
    std::unique_ptr<CPrstUserBase> elsewhere(prototype.create(&other));
    EXPECT_EQ(elsewhere->context(), &other);
    // Passing a context also moves the sample to it. Later calls with null therefore no longer use
    // db->objects but the context given last, both when making an object and when loading one by
    // id.
    EXPECT_EQ(sample->context(), &other);
    std::unique_ptr<CPrstUserBase> later(prototype.create(nullptr));
    EXPECT_EQ(later->context(), &other);

    std::unique_ptr<CPrstUserBase> loaded(prototype.create(inserted->id(), nullptr));
    auto* found = dynamic_cast<Secured*>(loaded.get());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->kkey.value(), "inserted");
    EXPECT_EQ(found->context(), &other);
}
