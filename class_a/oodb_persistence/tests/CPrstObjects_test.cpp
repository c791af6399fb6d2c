/*
 * Drives persistent key-value objects through their life against a real back end: made, committed,
 * read back, changed, removed and refused. Most cases work through the fixture's first connection
 * and its sample object, and use other() as a second connection to see what really reached the
 * table. The recorder lists the calls that went to the back end, so a case resets it just before
 * the step whose calls it counts. prstFailure runs a callable and hands back the exception for its
 * texts to be compared. The later cases go below the objects, to the class factory, its prototypes
 * and the splitting of record lists, with small helper classes defined midway.
 */
#include "oodb/CDBException.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb_persistence/testing/prst_failure.h"
#include "oodb_persistence/testing/prst_objects.h"
#include "standard/hlx_text.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace prst_test;

namespace {

// The template's failures carry the module word of the code that instantiates it.
void expectMadeUniqueID(hlx::CException e, const std::string& key, const std::string& reason) {
    // The key and the reason are the parts that differ between refusals; the place and the
    // severity are the same whether the server index or the key itself is out of range.
    EXPECT_EQ(e.message().formatted(), "Cannot make a unique object id from primary key " + key + ".");
    EXPECT_EQ(e.reason().formatted(), reason);
    EXPECT_EQ(e.where(), "CFirstClassObject<T>::_makeUniqueID");
    EXPECT_EQ(e.severity(), hlx::CException::error);
}

} // namespace

// The second connection matters: reading through the first could not show that the values had left
// it. Both lookups by key must give the same object, and loading must not mark it modified,
// because a commit takes modified values as changes and stamps a new modification time for them.
TEST_F(PersistentObjects, ACommittedObjectLoadsByKeyOnTheSecondConnectionUnmodified) {
    std::unique_ptr<TstKeyValue> stored = first->create("colour", "blue");
    stored->enabled = true;
    stored->commit(2, 6);
    const int32_t pk = stored->id().topLevel().pk();
    // A fatal check, since both lookups below need a real key.
    ASSERT_GT(pk, 0);

    std::unique_ptr<TstKeyValue> byKey(other().sample->selectByPK(pk));
    std::unique_ptr<TstKeyValue> found(other().sample->findByPK(pk, 6));
    for (TstKeyValue* loaded : {byKey.get(), found.get()}) {
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->kkey.value(), "colour");
        EXPECT_EQ(loaded->kvalue.value(), "blue");
        EXPECT_TRUE(loaded->enabled.value());
        EXPECT_EQ(loaded->oid(), stored->oid());
        EXPECT_FALSE(loaded->isModified());
    }
}

// The two calls differ in what they do with a value set but not committed. Refresh leaves
// "changed" in place and still modified, so it can yet be committed; rollback drops it, brings
// back "stored" and clears the modified flag.
TEST_F(PersistentObjects, RefreshKeepsASetValueAndRollbackRestoresTheStoredOne) {
    std::unique_ptr<TstKeyValue> object = first->create("k", "stored");
    object->kvalue = "changed";
    object->refresh(2, 6);
    EXPECT_EQ(object->kvalue.value(), "changed");
    EXPECT_TRUE(object->kvalue.isModified());
    object->rollback(2, 6);
    EXPECT_EQ(object->kvalue.value(), "stored");
    EXPECT_FALSE(object->kvalue.isModified());
}

TEST_F(PersistentObjects, ANonPersistentObjectKeepsItsValuesAndStoresNothing) {
    // The false makes the object non-persistent. Commit, refresh and rollback may still be called
    // on it, but they neither touch its values nor write a row.
    std::unique_ptr<TstKeyValue> object(first->sample->createNew(new TstKeyValue(&first->objects, false)));
    object->kvalue = "kept";
    object->commit(2, 6);
    object->refresh(2, 6);
    object->rollback(2, 6);
    EXPECT_EQ(object->kvalue.value(), "kept");
    EXPECT_EQ(storedRows(), 0);
}

// The back end's key generators only ever rise, so each case sets them upwards.
TEST_F(PersistentObjects, TheObjectIdComesFromTheKeyAndTheServerIndex) {
    // With the generator at 4 the next new object takes key 5. The object id is (key + 100) * 16 +
    // server index, so key 5 on index 0 gives 105 * 16 = 1680.
    first->sample->_setPKGeneratorValue(4);
    std::unique_ptr<TstKeyValue> object(first->sample->createNew(nullptr));
    EXPECT_EQ(object->id().topLevel().pk(), 5);
    EXPECT_EQ(object->oid(), 1680);
    host.setIndex(3);
    // The same key on server index 3 gives 1680 + 3 = 1683. The index fills the low sixteenth of
    // the id, which is why it must stay between 0 and 15: index 16 would give the id of the next
    // key on index 0.
    EXPECT_EQ(object->_makeUniqueID(5), 1683);
    std::unique_ptr<TstKeyValue> next(first->sample->createNew(nullptr));
    EXPECT_EQ(next->oid(), (6 + 100) * 16 + 3);
}

// Setting an object id works the formula backwards: 1683 / 16 is 105 with 3 left over, and 105 -
// 100 gives key 5. A generator at 3 is lifted to 5, so that new objects do not get the key again;
// one at 50 is already past it and stays. The id itself is set in both cases and its attribute
// counts as modified.
TEST_F(PersistentObjects, SetOIDRaisesALowerKeyGeneratorOnly) {
    TstKeyValue& sample = *first->sample;
    for (const auto& [before, after] : {std::pair{3, 5}, std::pair{50, 50}}) {
        sample._setPKGeneratorValue(before);
        sample.setOID(1683);
        EXPECT_EQ(sample._pkGeneratorValue(), after);
        EXPECT_EQ(sample.oid(), 1683);
        EXPECT_TRUE(sample.attr("hlx_keyvalues\\OID").isModified());
    }
}

TEST_F(PersistentObjects, AnObjectIdOutsideItsRangeIsRefusedAndNothingIsStored) {
    for (const int32_t index : {16, -1}) {
        host.setIndex(index);
        // The delete only matters if nothing is thrown: it then frees the object that should not
        // have been made.
        hlx::CException refused = prstFailure<15>([&] { delete first->sample->createNew(nullptr); });
        // The new record had taken the generator's next key.
        const std::string key = std::to_string(first->sample->_pkGeneratorValue());
        expectMadeUniqueID(refused, key,
                           "The server index " + std::to_string(index) + " (system.index) must lie between 0 and 15.");
    }
    // Back to a valid index, so that the next failure can come from the key alone.
    host.setIndex(0);
    // The largest 32-bit value is 134217727 * 16 + 15, which lifts the generator to key 134217627.
    // The next key, 134217628, would need the id 134217728 * 16 = 2147483648, one more than fits,
    // so it is refused and does not wrap to a negative id.
    first->sample->setOID(2147483647);
    hlx::CException e = prstFailure<15>([&] { delete first->sample->createNew(nullptr); });
    expectMadeUniqueID(e, "134217628", "Invalid value.");
    EXPECT_EQ(storedRows(), 0);
}

TEST_F(PersistentObjects, OnlyACommitWithChangesStampsTheModificationTime) {
    std::unique_ptr<TstKeyValue> object = first->create("k", "v");
    EXPECT_GT(object->modTime().value().value(), 0);
    // The automatic stamp must be off while 1000 is stored, or the commit would replace it with
    // the current time. With this old, known time in the row, a later stamp is easy to tell from
    // none.
    object->setAutoModTime(false);
    object->modTime() = hlx::CTimeT(1000);
    object->commit(2, 6);
    object->setAutoModTime(true);
    // Reads the time from the row through the second connection, so the object's own copy cannot
    // hide a missing write. A row that is not found gives -1, which fails both comparisons below.
    const auto storedTime = [&] {
        std::unique_ptr<TstKeyValue> loaded(other().sample->findByPK(object->id().topLevel().pk(), 6));
        return loaded ? loaded->modTime().value().value() : -1;
    };
    // Nothing has changed since the last commit, so the time stays at 1000 although automatic
    // stamping is on again.
    object->commit(2, 6);
    EXPECT_EQ(storedTime(), 1000);
    object->kvalue = "w";
    object->commit(2, 6);
    EXPECT_GT(storedTime(), 1000);
}

// A missing row is an ordinary answer here, a null pointer and no exception. The last lookup
// repeats this with a row in the table, so that null also covers a key that does not match.
TEST_F(PersistentObjects, LookupsOnAnEmptyTableOrAMissingKeyReturnNull) {
    EXPECT_EQ(first->sample->firstByPK(6), nullptr);
    EXPECT_EQ(first->sample->lastByPK(6), nullptr);
    EXPECT_EQ(first->sample->findByPK(7, 6), nullptr);
    first->create("a", "1");
    EXPECT_EQ(first->sample->findByPK(99, 6), nullptr);
}

TEST_F(PersistentObjects, ACommitOutsideAccessOpensAndEndsWriteAccessAroundTheRecord) {
    std::unique_ptr<TstKeyValue> object(first->sample->createNew(nullptr));
    object->kkey = "k";
    // Making the object may itself call the back end; the reset leaves only the commit's calls in
    // the sequence.
    recorder().reset();
    object->commit(2, 6);
    // With no access open, the commit opens its own, writes the record and ends the access. The
    // order is the point: a record written outside the pair would not belong to the commit's
    // transaction.
    EXPECT_EQ(recorder().sequence(), (std::vector<std::string>{"setAccess", "commitRecord", "setAccessMode"}));
    EXPECT_EQ(recorder().lastArguments("setAccessMode").back(), "2");
}

TEST_F(PersistentObjects, InsideACallersAccessACommitJoinsAndTheCallerDecides) {
    // The cancelled round runs first and the kept one second, so the single row counted at the end
    // must be the second round's.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        std::unique_ptr<TstKeyValue> object(first->sample->createNew(nullptr));
        object->kkey = keep ? "kept" : "cancelled";
        // The caller opens access before the recorder is reset, so a setAccess counted afterwards
        // could only come from the commit. None is expected: the commit joins the open access and
        // leaves its end to the caller.
        first->sample->_setAccess(0, 0);
        recorder().reset();
        object->commit(2, 6);
        EXPECT_EQ(recorder().calls("setAccess"), 0);
        if (keep)
            first->sample->_setWriteAccess();
        else
            first->sample->_cancelAccess();
    }
    EXPECT_EQ(storedRows(), 1);
    EXPECT_EQ(other().sample->count("T.KKEY = 'kept'", "", 6, 1), 1);
}

// Removal only takes effect at the commit. Resetting the records after remove() withdraws it, so
// that commit leaves the row alone, while the other object's commit deletes its row.
TEST_F(PersistentObjects, RemoveAndCommitDeleteTheRowAndResetRecordsKeepsIt) {
    std::unique_ptr<TstKeyValue> kept = first->create("kept", "v");
    std::unique_ptr<TstKeyValue> gone = first->create("gone", "v");
    kept->remove();
    kept->_resetRecords();
    kept->commit(2, 6);
    gone->remove();
    gone->commit(2, 6);
    // findByPK hands over an object that the caller must free; the temporary unique_ptr does so
    // even inside the expectation.
    EXPECT_NE(std::unique_ptr<TstKeyValue>(other().sample->findByPK(kept->id().topLevel().pk(), 6)), nullptr);
    EXPECT_EQ(std::unique_ptr<TstKeyValue>(other().sample->findByPK(gone->id().topLevel().pk(), 6)), nullptr);
}

TEST_F(PersistentObjects, TheRegistryRefusesASecondKeyAndAnUnknownOne) {
    TstKeyValue& object = *first->sample;
    EXPECT_EQ(object.kkey.metaKey(), "hlx_keyvalues\\KKEY");
    // The address is kept to show that the refused registration did not replace the first
    // attribute under the key.
    CIPrstAttr* before = &object.attr("hlx_keyvalues\\OID");
    expectRaised(prstFailure<14>([&] {
                     // The constructor registers the attribute with the object it is given, so the
                     // failure comes out of the construction itself and no second attribute exists
                     // afterwards.
                     CPrstAttr<int32_t> twice("OID", "[__DB_TYPE_LONG__]", TstKeyValue::kTable, -1, &object);
                 }),
                 "Cannot register attribute 'hlx_keyvalues\\OID' in object of type 'TstKeyValue'.",
                 "Attribute is already registered.", "CPrstUserBase::registerAttr");
    EXPECT_EQ(&object.attr("hlx_keyvalues\\OID"), before);
    expectRaised(prstFailure<14>([&] { object.attr("hlx_keyvalues\\NONE"); }),
                 "Cannot find persistent attribute 'hlx_keyvalues\\NONE'.", "No such attribute.",
                 "CPrstUserBase::attr");
    expectRaised(prstFailure<14>([&] { object.commit(std::string("hlx_roles")); }),
                 "Cannot refresh, rollback or commit a clone.", "Unable to find prototype 'hlx_roles'.",
                 "CPrstUserBase::_callClone");
}

// The registry keeps its keys in text order whatever order the attributes register in, and an
// attribute that goes takes its key with it.
TEST_F(PersistentObjects, TheRegistryFindsEachKeyAndForgetsAGoneAttribute) {
    TstKeyValue& object = *first->sample;
    // Deliberately out of text order, with "A" as the beginning of "AA" and "AB", so that a lookup
    // which compared only the start of a key would find the wrong attribute.
    const std::vector<std::string> columns{"ZZ", "AA", "MM", "AB", "A"};
    std::vector<std::unique_ptr<CPrstAttr<std::string>>> added;
    for (const std::string& column : columns)
        added.push_back(
            std::make_unique<CPrstAttr<std::string>>(column, "[__DB_TYPE_STRING__]", TstKeyValue::kTable, "", &object));
    for (size_t at = 0; at < columns.size(); ++at) {
        const std::string key = std::string(TstKeyValue::kTable) + "\\" + columns[at];
        EXPECT_EQ(added[at]->metaKey(), key);
        EXPECT_EQ(&object.attr(key), added[at].get());
        EXPECT_TRUE(added[at]->isRegistered());
    }
    const std::string gone = added[2]->metaKey();
    // Destroying the attribute at index 2, "MM", takes its key out of the registry. The later ones
    // move up, so added[2] is now "AB", which must still be found.
    added.erase(added.begin() + 2);
    EXPECT_FALSE(object.hasAttr(gone));
    EXPECT_EQ(object.findAttrByColumn("AB"), added[2].get());
    EXPECT_EQ(&object.attr("hlx_keyvalues\\OID"), &object.attr(TstKeyValue::kTable, "OID"));
    // Once the added attributes are gone the object keeps its own columns, such as KKEY. They have
    // to go before the object does, since they are registered in it.
    added.clear();
    EXPECT_EQ(object.findAttrByColumn("ZZ"), nullptr);
    EXPECT_NE(object.findAttrByColumn("KKEY"), nullptr);
}

// A column's name and key are one copy per text, whoever holds the texts asked for: a place that holds
// one name and then another, and more names than a thread remembers.
TEST(MetaNames, AreOneCopyPerPrototypeAndColumnWhateverHoldsTheTexts) {
    // 600 names asked for in three rounds: the later rounds ask again for names that many others
    // have since followed. The texts passed in are locals that die with each step, so the names
    // returned must point to lasting copies.
    for (int round = 0; round < 3; ++round)
        for (int n = 0; n < 600; ++n) {
            const std::string prototype = "hlx_t" + std::to_string(n % 7);
            const std::string column = "C" + std::to_string(n);
            const CPrstUserBase::CMetaNames names = CPrstUserBase::metaNames(prototype, column);
            ASSERT_EQ(*names.column, column);
            ASSERT_EQ(*names.metaKey, prototype + "\\" + column);
            // Compares addresses, not texts: the key must be the one interned copy.
            ASSERT_EQ(names.metaKey, &hlx::interned_text(prototype + "\\" + column));
        }
    // One key text from two pairs.
    EXPECT_EQ(CPrstUserBase::metaNames("hlx_a", "B\\C").metaKey, CPrstUserBase::metaNames("hlx_a\\B", "C").metaKey);
    // The shared key hlx_a\B\C does not tell where the prototype ends, so the column has to be
    // kept per pair: "C" for one and "B\C" for the other.
    EXPECT_EQ(*CPrstUserBase::metaNames("hlx_a\\B", "C").column, "C");
    EXPECT_EQ(*CPrstUserBase::metaNames("hlx_a", "B\\C").column, "B\\C");
}

TEST_F(PersistentObjects, DescribeIdNamesTheClassAndTheTopLevelRecord) {
    const CPrstID id("TstKeyValue", false, CPrstSimpleID(TstKeyValue::kTable, 7));
    TstKeyValue object(&first->objects, id, true);
    EXPECT_EQ(object.describeId(),
              "Class = 'TstKeyValue' is a simple class, where top level record is: <'hlx_keyvalues:7>");
}

TEST_F(PersistentObjects, TheFactoryFindsOnlyRegisteredNamesAndKeepsTheFirstPrototype) {
    CPrstUserClassFactory<TstKeyValue> factory = first->factory();
    CIPrstUserClassPrototype<TstKeyValue>* registered = factory._prototype("TstKeyValue");
    // Registering a name a second time must change nothing, because pointers to the first
    // prototype may be in use, like the one held here.
    factory.registerPrototype("TstKeyValue", hlx::CType2Type<TstKeyValue>());
    EXPECT_EQ(factory._prototype("TstKeyValue"), registered);
    // The first name differs only in case and the second is a base class; neither stands for the
    // registered class.
    for (const std::string name : {"tstkeyvalue", "CPrstUserBase"}) {
        hlx::CException e = prstFailure<14>([&] { factory.createByID(name, first->sample->id(), nullptr); });
        EXPECT_EQ(e.message().formatted(), "Unable to find a factory for class '" + name + "'.");
        EXPECT_EQ(e.reason().formatted(), "No such factory.");
        EXPECT_EQ(e.where(), "CPrstUserClassFactory<USER_CLASS>::_prototype");
        EXPECT_FALSE(e.stacked());
    }
}

TEST_F(PersistentObjects, ADatabaseFailureOfAPrototypeIsStackedOnceThroughTwoFactoryCalls) {
    CPrstUserClassFactory<TstKeyValue> factory = first->factory();
    // A key of -1 picks no single record, so the selection covers the table and the condition
    // decides. Here the condition names a column that does not exist, which makes the database
    // refuse the statement.
    const CPrstSimpleID whole(TstKeyValue::kTable, -1);
    const auto refused = [&] {
        factory.selectBySimpleID("TstKeyValue", whole, "T.NO_SUCH_COLUMN = 1", CPrstSelectArgs(), 1, nullptr, 6, 50);
    };
    try {
        refused();
        FAIL() << "no failure";
    } catch (CDBBaseException& e) {
        EXPECT_EQ(e.message().formatted(), "Cannot execute select in table 'hlx_keyvalues'.");
        EXPECT_TRUE(e.stacked());
    }
    host.takeFailure();
}

TEST_F(PersistentObjects, SelectionsCountSortAndPageThroughTheFactory) {
    for (const char* key : {"a", "b", "c", "d"})
        first->create(key, "v");
    TstKeyValue& sample = *first->sample;
    EXPECT_EQ(sample.count("T.KKEY <> 'a'", "", 6, 1), 3);
    CPrstSelectArgs args("desc", "KKEY", "");
    // Rows count from 1 and both ends are included. By KKEY descending the rows are d, c, b, a, so
    // rows 2 to 3 are c and b.
    args.setFirstRow(2);
    args.setLastRow(3);
    std::unique_ptr<TstKeyValue::list_t> range(sample.select("", args, 6, 20, 50));
    ASSERT_EQ(range->size(), 2u);
    EXPECT_EQ(range->at(0)->kkey.value(), "c");
    EXPECT_EQ(range->at(1)->kkey.value(), "b");
    // The list holds plain pointers and does not free its objects, so they are deleted one by one
    // before the list goes.
    for (TstKeyValue* object : *range)
        delete object;
    // The selection must leave the caller's arguments as they were, so that they can be used
    // again.
    EXPECT_EQ(args.firstRow(), 2);

    std::unique_ptr<TstKeyValue::list_t> page(sample.select("", CPrstSelectArgs(), 6, 0, 2));
    ASSERT_EQ(page->size(), 2u);
    // Goes on where the page of two ended, giving c and d.
    std::unique_ptr<TstKeyValue::list_t> rest(sample.selectNext(2));
    ASSERT_EQ(rest->size(), 2u);
    EXPECT_EQ(rest->at(1)->kkey.value(), "d");
    for (auto* list : {page.get(), rest.get()})
        for (TstKeyValue* object : *list)
            delete object;
}

// The two ways to continue differ when nothing was selected before: the fast one returns an empty
// list without calling the back end, the other one throws for want of a proxy.
TEST_F(PersistentObjects, AFreshPrototypeHasNothingToContinue) {
    CIPrstUserClassPrototype<TstKeyValue>* prototype = first->factory()._prototype("TstKeyValue");
    recorder().reset();
    std::unique_ptr<TstKeyValue::list_t> none(prototype->fastSelectNext(first->sample->id().topLevel(), nullptr, 5));
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(recorder().sequence().empty());
    expectRaised(prstFailure<14>([&] { delete prototype->selectNext(first->sample.get(), 5); }),
                 "Cannot find a database proxy for prototype 'undefined'.", "No such proxy.",
                 "CPrstDBSession::operator[]");
}

// Unlike findByPK, which returns null for key 99, a selection for one given key through the
// factory must produce the object. No record comes back to build it from, and that is reported as
// a failure.
TEST_F(PersistentObjects, ASelectionByAMissingKeyFailsForWantOfClones) {
    first->create("a", "1");
    hlx::CException e = prstFailure<15>([&] {
        delete first->factory().selectBySimpleID("TstKeyValue", CPrstSimpleID(TstKeyValue::kTable, 99), "",
                                                 CPrstSelectArgs(), 1, first->sample.get(), 6, 50);
    });
    EXPECT_EQ(e.message().formatted(),
              "Failed to create enough clones to instantiate an object of type 'TstKeyValue'.");
    EXPECT_EQ(e.reason().formatted(), "This object requires prototype clones for 'hlx_keyvalues'.");
    host.takeFailure();
}

// With no object to copy from, the prototype has to construct one itself, which it can do only for
// a class with a default construction. TstKeyValue has none; the derived class further down gets
// one by specialization.
TEST_F(PersistentObjects, WithoutAnObjectAClassThatCannotBeMadeIsRefused) {
    hlx::CException e = prstFailure<15>([&] {
        delete first->factory().createBySimpleID("TstKeyValue", CPrstSimpleID(TstKeyValue::kTable, -1), nullptr);
    });
    EXPECT_EQ(e.message().formatted(), "Cannot create an instance of persistent class 'TstKeyValue'.");
    EXPECT_EQ(e.reason().formatted(), "Persistent object is not default constructible.");
    EXPECT_EQ(e.where(), "CPrstUserClassPrototype<USER_CLASS,USER_DERIVED>::_createIf");
}

TEST_F(PersistentObjects, TheShippedStatementsSelectAllInKeyOrderPageOnAndFindAnObjectId) {
    std::vector<int32_t> keys;
    std::vector<int32_t> oids;
    // Made in reverse text order, so that ordering by key (e, d, c, b, a) cannot be mistaken for
    // ordering by KKEY.
    for (const char* key : {"e", "d", "c", "b", "a"}) {
        std::unique_ptr<TstKeyValue> object = first->create(key, "v");
        keys.push_back(object->id().topLevel().pk());
        oids.push_back(object->oid());
    }
    TstKeyValue& sample = *other().sample;
    const auto keysOf = [](const std::deque<TstKeyValue*>& objects) {
        std::vector<int32_t> out;
        for (TstKeyValue* object : objects)
            out.push_back(object->id().topLevel().pk());
        return out;
    };
    Owned<TstKeyValue> head(sample.selectAll(3, 0, 6));
    EXPECT_EQ(keysOf(*head), std::vector<int32_t>(keys.begin(), keys.begin() + 3));
    // Continues the fast select just made on this sample, so it has to come before the lookups by
    // object id, which are fast selects too. Of the five rows two are left, b and a.
    Owned<TstKeyValue> rest(sample.fastSelectNext(3));
    EXPECT_EQ(keysOf(*rest), std::vector<int32_t>(keys.begin() + 3, keys.end()));
    EXPECT_EQ(rest->at(1)->kkey.value(), "a");

    Owned<TstKeyValue> byOID(sample.selectByOID(oids[2], 6));
    ASSERT_EQ(byOID->size(), 1u);
    EXPECT_EQ(byOID->at(0)->id().topLevel().pk(), keys[2]);
    EXPECT_EQ(byOID->at(0)->kkey.value(), "c");
    // One key step is 16 in the object id, so this is the id that the key after the last one would
    // have; it is not stored and the list is empty.
    EXPECT_TRUE(Owned<TstKeyValue>(sample.selectByOID(oids[4] + 16, 6))->empty());
}

TEST_F(PersistentObjects, ANestedCommitJoinsAndAFailingHookCancelsBothRows) {
    // Declared before the outer object because the hook refers to it: the outer object, and the
    // hook with it, is destroyed first.
    std::unique_ptr<TstKeyValue> nested(first->sample->createNew(nullptr));
    nested->kkey = "nested";
    // The downcast relies on createNew returning the very object it was given.
    std::unique_ptr<TstHookedKeyValue> outer(
        static_cast<TstHookedKeyValue*>(first->sample->createNew(new TstHookedKeyValue(&first->objects, true))));
    outer->kkey = "outer";
    outer->hook.action = [&] {
        nested->commit(2, 6);
        throw std::runtime_error("hook failed");
    };
    recorder().reset();
    // The hook runs after the outer record was written, so both records are already sent when it
    // throws. The nested commit joined the outer access, one setAccess for two commitRecord calls,
    // so the single cancel takes both rows back. The hook's own exception reaches the caller
    // unchanged.
    EXPECT_THROW(outer->commit(2, 6), std::runtime_error);
    EXPECT_EQ(recorder().calls("setAccess"), 1);
    EXPECT_EQ(recorder().calls("commitRecord"), 2);
    EXPECT_EQ(recorder().sequence().back(), "cancelAccess");
    EXPECT_EQ(recorder().calls("setAccessMode"), 0);
    EXPECT_EQ(storedRows(), 0);
}

TEST_F(PersistentObjects, ACommitTheDatabaseRefusesIsCancelledAndLeavesNoRow) {
    CDBTypeStringMap declared;
    // The connection is told of a column that the real table lacks. The object can therefore be
    // built and filled, and the failure comes only when the database sees the write.
    declared["NO_SUCH_COLUMN"] = "[__DB_TYPE_STRING__]";
    Connection wide(host, {CPrstTestContext::table("hlx_roles", declared)});
    const auto layout = std::make_shared<const TstRow::layout_t>([](TstRow& row) {
        row.add<CPrstAttr<std::string>>("NO_SUCH_COLUMN", "[__DB_TYPE_STRING__]", std::string());
    });
    TstRow sample(&wide.objects, "hlx_roles", layout, true);
    std::unique_ptr<TstRow> object(sample.createNew(nullptr));
    object->column<CPrstAttr<std::string>>("NO_SUCH_COLUMN") = "x";
    recorder().reset();
    EXPECT_THROW(object->commit(2, 6), CDBBaseException);
    EXPECT_NE(host.takeFailure().find("Table 'hlx_roles' has no column 'NO_SUCH_COLUMN'."), std::string::npos);
    EXPECT_EQ(recorder().sequence(), (std::vector<std::string>{"setAccess", "commitRecord", "cancelAccess"}));
    EXPECT_EQ(TstRow(&wide.objects, "hlx_roles", layout, true).count("", "", 6, 1), 0);
}

TEST_F(PersistentObjects, CommitRecordsWritesTheRecordWithoutTheAttributeHooks) {
    std::unique_ptr<TstHookedKeyValue> object(
        static_cast<TstHookedKeyValue*>(first->sample->createNew(new TstHookedKeyValue(&first->objects, true))));
    object->kkey = "records";
    // Writes the record directly and skips the hooks that a full commit runs, so the counter stays
    // at 0 and rises only with the commit below.
    object->commitRecords();
    EXPECT_EQ(object->hook.afterCommits, 0);
    EXPECT_EQ(storedRows(), 1);
    object->kvalue = "v";
    object->commit(2, 6);
    EXPECT_EQ(object->hook.afterCommits, 1);
}

// Depth chooses the back-end call. At 1 and below nothing is traversed: an empty condition goes to
// fastSelect and any other to select. Above 1 selectTraverse is used and is given one level less,
// 19 for a depth of 20.
TEST_F(PersistentObjects, OnlyADepthAboveOneTraversesOneLevelLess) {
    for (const char* key : {"a", "b"})
        first->create(key, "v");
    TstKeyValue& sample = *first->sample;
    for (const int32_t depth : {1, 0, -1}) {
        SCOPED_TRACE(depth);
        for (const std::string where : {"", "T.KKEY <> 'z'"}) {
            recorder().reset();
            Owned<TstKeyValue> found(sample.select(where, CPrstSelectArgs(), 6, depth, 50));
            EXPECT_EQ(found->size(), 2u);
            EXPECT_EQ(recorder().calls("selectTraverse"), 0);
            EXPECT_EQ(recorder().calls("select"), where.empty() ? 0 : 1);
            EXPECT_EQ(recorder().calls("fastSelect"), where.empty() ? 1 : 0);
        }
    }
    recorder().reset();
    Owned<TstKeyValue> traversed(sample.select("", CPrstSelectArgs(), 6, 20, 50));
    EXPECT_EQ(traversed->size(), 2u);
    ASSERT_EQ(recorder().calls("selectTraverse"), 1);
    EXPECT_EQ(recorder().lastArguments("selectTraverse").at(5), "19");
}

TEST_F(PersistentObjects, AFailedFastSelectKeepsThePrototypesLastFastSelect) {
    first->create("a", "1");
    // The cast reaches the concrete class, whose remembered statement and table the interface does
    // not offer. This is the prototype that the sample's selects go through, so it shows their
    // effect.
    auto* prototype = dynamic_cast<CPrstUserClassPrototype<TstKeyValue, TstKeyValue>*>(
        first->factory()._prototype("TstKeyValue"));
    ASSERT_NE(prototype, nullptr);
    Owned<TstKeyValue> all(first->sample->selectAll(10, 0, 6));
    EXPECT_EQ(prototype->fastSelectStatement(), "generic.all");
    EXPECT_EQ(prototype->fastSelectTable(), TstKeyValue::kTable);
    // Only the object id statement is refused. The prototype must still remember "generic.all"
    // afterwards: a statement that failed has no rows to continue, while the earlier one has.
    recorder().refuse("fastSelect", "generic.oid");
    EXPECT_THROW(delete first->sample->selectByOID(1, 6), CDBBaseException);
    host.takeFailure();
    EXPECT_EQ(prototype->fastSelectStatement(), "generic.all");
    EXPECT_EQ(prototype->fastSelectTable(), TstKeyValue::kTable);
}

namespace {

// Key-value objects that count themselves; the exemplar's third copy cannot be made.
class TstCountedKeyValue : public TstKeyValue {
public:
    TstCountedKeyValue(CPrstContext* context, bool persistent) : TstKeyValue(context, persistent) { ++live; }
    TstCountedKeyValue(CPrstContext* context, const CPrstID& id, bool persistent) : TstKeyValue(context, id, persistent) {
        ++live;
    }
    ~TstCountedKeyValue() override { --live; }
    TstKeyValue* newInstance(const CPrstID& id, bool persistent) override {
        // Counted before the copy is made, so the first two calls succeed and the third throws
        // without having constructed anything.
        if (++made == failAt)
            hlx::raise<CPrstException<15>>(HLX_SITE("TstCountedKeyValue::newInstance"), HLX_MSG("Third copy."),
                                           HLX_MSG("Refused by the test."));
        return new TstCountedKeyValue(context(), id, persistent);
    }
    // Shared by all instances, so it also sees copies that the selection made and should have
    // freed. The two counters below belong to one object, and only the exemplar's matter here.
    static inline int32_t live = 0;
    int32_t made = 0;
    int32_t failAt = 3;
};

// A derived class that the base class's factory makes by name, with a default construction.
class TstDerivedKeyValue : public TstKeyValue {
public:
    using TstKeyValue::TstKeyValue;
};

// A test object prototype that hands out one sample.
class TstSamplePrototype : public CIPrstObjectPrototype {
public:
    // The sample is borrowed: this prototype never frees it, so it must outlive every use of the
    // prototype.
    TstSamplePrototype(CIPrstObjectAbstractFactory* factory, CPrstUserBase* sample)
        : CIPrstObjectPrototype(factory), m_sample(sample) {}
    CPrstUserBase* create(CPrstContext*) override { return nullptr; }
    CPrstUserBase* createTransient(CPrstContext*) override { return nullptr; }
    CPrstUserBase* create(const CPrstID&, CPrstContext*) override { return nullptr; }
    CPrstUserBase* sample() override { return m_sample; }
    const CPrstUserBase* constSample() const override { return m_sample; }
    void release() override {}

private:
    CPrstUserBase* m_sample;
};

} // namespace

// Stands outside the unnamed namespace because a specialization belongs to its template's
// namespace, and before the tests because it must be known before the factory code for this class
// is instantiated.
template <>
struct CPrstDefaultConstruction<TstDerivedKeyValue> {
    static constexpr bool exists = true;
    static TstKeyValue* create(CPrstController* controller, const CPrstID& id) {
        // Constructed as non-persistent, yet the object that the factory returns is persistent, as
        // the test of the derived class checks.
        return new TstDerivedKeyValue(controller, id, false);
    }
};

TEST_F(PersistentObjects, AFailureWhileMakingTheThirdObjectPassesAndFreesTheSelection) {
    for (const char* key : {"a", "b", "c", "d"})
        first->create(key, "v");
    {
        TstCountedKeyValue exemplar(&first->objects, true);
        // Depth 0 and depth 20 take different paths to the rows, without and with traversal, and
        // both must clean up after a failure.
        for (const int32_t depth : {0, 20}) {
            SCOPED_TRACE(depth);
            // Starts the count again, or the second round would be past 3 and never throw.
            exemplar.made = 0;
            hlx::CException e = prstFailure<15>([&] {
                delete first->factory().selectBySimpleID("TstKeyValue", CPrstSimpleID(TstKeyValue::kTable, -1), "",
                                                         CPrstSelectArgs(), depth, &exemplar, 6, 50);
            });
            EXPECT_EQ(e.message().formatted(), "Third copy.");
            EXPECT_EQ(e.where(), "TstCountedKeyValue::newInstance");
            // Only the exemplar is left: the two copies made before the failure have been freed by
            // the selection.
            EXPECT_EQ(TstCountedKeyValue::live, 1);
        }
    }
    // Checked after the block, when the exemplar itself has gone.
    EXPECT_EQ(TstCountedKeyValue::live, 0);
}

// Extraction takes one object's records off the front of a flat list: a record of the leading
// prototype and those after it, up to the next record of that prototype. A list that begins with
// another prototype has no such start and is refused before anything is moved.
TEST_F(PersistentObjects, ARecordListOfAnotherPrototypeFirstIsRefusedAndKeptAsItWas) {
    CPrstUserClassPrototype<TstKeyValue, TstKeyValue> prototype(&first->context.session(), "TstKeyValue");
    CDBResultPrototype t("hlx_t", nullptr);
    CDBResultPrototype a("hlx_a", nullptr);
    CDBResultPrototype b("hlx_b", nullptr);
    const auto record = [](CDBResultPrototype& of, int32_t pk) {
        CDBResultPtr made(of.newClone(0));
        made->setPk(static_cast<uint32_t>(pk));
        return made;
    };
    const auto names = [](const CDBResultList& records) {
        std::vector<std::string> out;
        for (const CDBResultPtr& r : records)
            out.push_back(CPrstSimpleID::prototypeNameOf(*r) + ":" + std::to_string(r->pk()));
        return out;
    };

    CDBResultList wrong;
    wrong.push_back(record(a, 1));
    wrong.push_back(record(t, 1));
    CDBResultList clones;
    hlx::CException e = prstFailure<16>([&] { prototype._extractPersist("hlx_t", wrong, clones); });
    EXPECT_EQ(e.message().formatted(), "Cannot extract next clones.");
    EXPECT_EQ(e.reason().formatted(), "Clone inherits prototype 'hlx_a', should inherit 'hlx_t'.");
    EXPECT_EQ(e.where(), "CPrstUserClassPrototype<USER_CLASS,USER_DERIVED>::_extractPersist");
    EXPECT_EQ(names(wrong), (std::vector<std::string>{"hlx_a:1", "hlx_t:1"}));
    EXPECT_TRUE(clones.empty());

    CDBResultList records;
    for (const CDBResultPtr& r : std::vector<CDBResultPtr>{record(t, 1), record(a, 1), record(b, 1), record(t, 2), record(a, 2)})
        records.push_back(r);
    ASSERT_TRUE(prototype._extractPersist("hlx_t", records, clones));
    // From t1, a1, b1, t2, a2 the first call takes three records, since t2 begins the next object;
    // the second call takes the other two. The emptied list then gives false and no exception,
    // which ends a caller's loop.
    EXPECT_EQ(names(clones), (std::vector<std::string>{"hlx_t:1", "hlx_a:1", "hlx_b:1"}));
    // Emptied so that the next comparison shows only what the second call delivered.
    clones.clear();
    ASSERT_TRUE(prototype._extractPersist("hlx_t", records, clones));
    EXPECT_EQ(names(clones), (std::vector<std::string>{"hlx_t:2", "hlx_a:2"}));
    EXPECT_FALSE(prototype._extractPersist("hlx_t", records, clones));
}

TEST_F(PersistentObjects, TheBaseClassFactoryMakesTheDerivedClassAskedByName) {
    CPrstUserClassFactory<TstKeyValue> factory = first->factory();
    factory.registerPrototype("TstDerivedKeyValue", hlx::CType2Type<TstDerivedKeyValue>());
    std::unique_ptr<TstKeyValue> made(
        factory.createBySimpleID("TstDerivedKeyValue", CPrstSimpleID(TstKeyValue::kTable, -1), nullptr));
    // The factory's type is the base class, so only a cast can show that the name decided the
    // class that was made.
    EXPECT_NE(dynamic_cast<TstDerivedKeyValue*>(made.get()), nullptr);
    EXPECT_TRUE(made->isPersistent());
    made->kkey = "derived";
    made->commit(2, 6);
    EXPECT_EQ(other().sample->count("T.KKEY = 'derived'", "", 6, 1), 1);
}

TEST_F(PersistentObjects, TheFinderReturnsTheSampleOfTheObjectPrototypeOfTheClassName) {
    CPrstAbstractFactory* abstractFactory = first->context.abstractFactory();
    CIPrstObjectAbstractFactory* objects = abstractFactory->objectFactory();
    // Files a prototype under the class name; the finder must come back with the sample it holds,
    // not with a new object.
    objects->_insert("TstKeyValue",
                     CIPrstObjectPrototypePtr(new TstSamplePrototype(objects, first->sample.get())));
    EXPECT_EQ(CPrstPrototypeFinder<TstKeyValue>(abstractFactory).prototype(), first->sample.get());
}

TEST_F(PersistentObjects, ASimpleClassWithAttributesOfTwoTablesIsRefused) {
    Connection wide(host, {CPrstTestContext::table("hlx_roles")});
    const auto layout = std::make_shared<const TstRow::layout_t>([](TstRow& row) {
        // Puts a column of the key-value table into an object whose own table is hlx_roles. A
        // simple class keeps to one table, and the check comes when a new object is initialized,
        // not when the sample is built.
        row.addOn<CPrstAttr<std::string>>(TstKeyValue::kTable, "KKEY", "[__DB_TYPE_STRING__]", std::string());
    });
    TstRow sample(&wide.objects, "hlx_roles", layout, true);
    // The reason names every prototype of the object's session.
    expectRaised(prstFailure<5>([&] { delete sample.createNew(nullptr); }),
                 "Unable to initialize persistent object of type 'TstRow'.",
                 "Simple persistent class illegally refers to prototype 'hlx_keyvalues, hlx_roles'.",
                 "CPrstUserBase::_checkPersistence");
}

TEST_F(PersistentObjects, AComplexIdWithoutItsRecordFailsOverTheMissingMatch) {
    CIPrstUserClassPrototype<TstKeyValue>* prototype = first->factory()._prototype("TstKeyValue");
    // The true marks the id as that of a complex class, the false in the describeId case as a
    // simple one. Creating from this id needs the top-level record, and finding 0 matches for key
    // 99 counts as an inconsistency, not as an empty result.
    const CPrstID missing("TstKeyValue", true, CPrstSimpleID(TstKeyValue::kTable, 99));
    hlx::CException e = prstFailure<14>([&] { delete prototype->createByID(missing, nullptr); });
    EXPECT_EQ(e.message().formatted(), "Cannot create persistent object instance.");
    EXPECT_EQ(e.reason().formatted(), "Database inconsistency with 0 matches for <hlx_keyvalues,99>.");
}
