/*
 * Objects whose values lie in two tables are committed, refused, refreshed, rolled back and
 * loaded, and the rows are checked through separate raw connections. newRecords makes one record
 * per table, idOf binds them into an id, and make builds a TstRow on that id with a layout that
 * says which attributes belong to which table. The top-level record must come first throughout, as
 * its foreign key leads to the other one. Tests that use the two-table layout can change both
 * tables, while those with the top-only layout show that the second record is found through the
 * key.
 */
#include "oodb_persistence/testing/prst_objects.h"

#include "oodb/CDBException.h"
#include "oodb/CDBForeignKeyValue.h"
#include "oodb_persistence/testing/prst_failure.h"
#include "oodb_persistence/testing/prst_raw_database.h"

#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

using namespace prst_test;

namespace {

using strings = std::vector<std::string>;

constexpr const char* kTop = TstKeyValue::kTable;
constexpr const char* kFurther = "hlx_secured_object";
// Used here as a plain text column, so that the second table has a value the tests can change and
// compare.
constexpr const char* kFurtherColumn = "DOM_MEMBERSHIPS_REF_CL";

// A complex object of the key-value table and hlx_secured_object, whose top-level record reaches the
// other through its foreign key SECURED_REF; its records are made by hand, as the back end makes one
// record per object.
class ComplexObjects : public PersistentObjects {
protected:
    using text_t = CPrstAttr<std::string>;

    void SetUp() override {
        PersistentObjects::SetUp();
        // The base set-up comes first because this connection is built on its host. It adds the
        // second table to those the connection knows.
        wide = std::make_unique<Connection>(host, std::vector<CPrstProxyArgs>{CPrstTestContext::table(kFurther)});
    }
    void TearDown() override {
        // The connection goes before the base tears down what it was built on.
        wide.reset();
        PersistentObjects::TearDown();
    }

    // New records of both tables, the top-level one first.
    CDBResultList newRecords() {
        CDBResultList records;
        for (const char* table : {kTop, kFurther}) {
            // The call returns a handle that the caller owns. The list takes a copy of the handle,
            // and the unique_ptr deletes the original.
            std::unique_ptr<CDBResultPtr> record(wide->context.proxy(table)._newRecord(false));
            records.push_back(*record);
        }
        return records;
    }
    static CPrstID idOf(const CDBResultList& records) {
        // The key -1 stands for no particular row. assignRecords then binds the real records, and
        // from there on the keys can be read from the id, even before a first commit.
        CPrstID id(TstRow::classNameConstant(), true, CPrstSimpleID(kTop, -1));
        id.assignRecords(records);
        return id;
    }
    CPrstUserClassFactory<TstRow> factory() { return CPrstUserClassFactory<TstRow>(&wide->context.session()); }
    // The object on an id that holds all its records.
    std::unique_ptr<TstRow> make(const CPrstID& id, const std::shared_ptr<const TstRow::layout_t>& layout) {
        // The new object goes through the factory, and what the factory returns is what the caller
        // owns.
        auto* object = new TstRow(&wide->objects, id, kTop, layout, true);
        return std::unique_ptr<TstRow>(factory().createByID(TstRow::classNameConstant(), id, object));
    }
    std::unique_ptr<TstRow> make() { return make(idOf(newRecords()), twoTables); }
    // A stored object: its keys, the top-level one first.
    std::pair<int32_t, int32_t> store(const std::string& key, const std::string& further) {
        // The object dies on return, leaving just its rows. Tests that load by key therefore start
        // from the database and not from an object still in memory.
        std::unique_ptr<TstRow> object = make();
        kkey(*object) = key;
        furtherText(*object) = further;
        object->commit(2, 6);
        return {object->id().topLevel().pk(), object->id()[kFurther].pk()};
    }

    static text_t& kkey(TstRow& object) { return object.column<text_t>("KKEY"); }
    // The column is looked up with its table, since it is not on the top-level one. The cast is to
    // a reference, so an attribute of another type throws std::bad_cast instead of giving null.
    static text_t& furtherText(TstRow& object) { return dynamic_cast<text_t&>(object.attr(kFurther, kFurtherColumn)); }

    // Opens a connection of its own for each read, so it sees committed data and not what an open
    // transaction of the tested connection has written.
    std::string stored(const std::string& table, const std::string& column, int32_t pk) {
        return RawDatabase(host.folder.file("kestrel.db"))
            .value("SELECT " + column + " FROM " + table + " WHERE PK = " + std::to_string(pk));
    }
    std::string rows(const std::string& table) {
        return RawDatabase(host.folder.file("kestrel.db")).value("SELECT COUNT(*) FROM " + table);
    }

    // Run on a row to give it its attributes: add places one on the top-level table, addOn on the
    // table it names. Both start as empty strings.
    std::shared_ptr<const TstRow::layout_t> twoTables = std::make_shared<const TstRow::layout_t>([](TstRow& row) {
        row.add<text_t>("KKEY", "[__DB_TYPE_STRING__]", std::string());
        row.addOn<text_t>(kFurther, kFurtherColumn, "[__DB_TYPE_STRING__]", std::string());
    });
    // Attributes of the top-level table only: the further record is found through the foreign key.
    std::shared_ptr<const TstRow::layout_t> topOnly = std::make_shared<const TstRow::layout_t>(
        [](TstRow& row) { row.add<text_t>("KKEY", "[__DB_TYPE_STRING__]", std::string()); });
    std::unique_ptr<Connection> wide;
};

} // namespace

TEST_F(ComplexObjects, ABeginThatFailsLeavesNoWriteAccessOpenAndTheNextCommitItsOwnTransaction) {
    std::unique_ptr<TstRow> object = make();
    kkey(*object) = "top";
    furtherText(*object) = "further";
    {
        // Another connection holds the write lock past the plug-in's busy time-out.
        RawDatabase writer(host.folder.file("kestrel.db"));
        // IMMEDIATE takes SQLite's write lock at once, without a write, so the commit below
        // already fails when it begins its transaction.
        writer.execute("BEGIN IMMEDIATE");
        hlx::CException e = hlx::test::caught<CDBBaseException>([&] { object->commit(2, 6); });
        EXPECT_EQ(e.message().formatted(), "Cannot begin a database transaction on table 'hlx_keyvalues'.");
        EXPECT_NE(e.reason().formatted().find("database is locked"), std::string::npos) << e.reason().formatted();
        // Frees the lock; otherwise the later commits would fail at their begin too and not reach
        // the refusal that is tested next.
        writer.execute("ROLLBACK");
    }
    EXPECT_FALSE(wide->context.controller().writeAccessOpen());

    // The next commit begins its own transaction, so the failure of its second record takes the first.
    recorder().reset();
    // Refuses the second of the two record writes, when the first has already gone through inside
    // the same transaction.
    recorder().refuse("commitRecord", "", kFurther);
    EXPECT_THROW(object->commit(2, 6), CDBBaseException);
    EXPECT_EQ(host.takeFailure(), "The test plug-in refused 'commitRecord'. (Refused on purpose.)");
    // The refused write is recorded too, hence two commitRecord entries. The cancel in place of
    // setAccessMode is what leaves both tables with 0 rows.
    EXPECT_EQ(recorder().sequence(), (strings{"setAccess", "commitRecord", "commitRecord", "cancelAccess"}));
    EXPECT_EQ(rows(kTop), "0");
    EXPECT_EQ(rows(kFurther), "0");
    EXPECT_FALSE(wide->context.controller().writeAccessOpen());

    recorder().refuse("");
    std::unique_ptr<TstRow> next = make();
    kkey(*next) = "second";
    furtherText(*next) = "object";
    // Cleared after the object is built and filled, so that the sequence compared below holds the
    // calls of the commit alone.
    recorder().reset();
    next->commit(2, 6);
    EXPECT_EQ(recorder().sequence(), (strings{"setAccess", "commitRecord", "commitRecord", "setAccessMode"}));
    EXPECT_EQ(recorder().lastArguments("setAccessMode"), (strings{kTop, "2"}));
    EXPECT_EQ(stored(kTop, "KKEY", next->id().topLevel().pk()), "second");
    EXPECT_EQ(stored(kFurther, kFurtherColumn, next->id()[kFurther].pk()), "object");

    // The object whose commit was rolled back is stored whole by its own next commit.
    object->commit(2, 6);
    EXPECT_EQ(stored(kTop, "KKEY", object->id().topLevel().pk()), "top");
    EXPECT_EQ(stored(kFurther, kFurtherColumn, object->id()[kFurther].pk()), "further");
}

// A commit that the back end rolls back leaves the same object to be stored whole by its next commit,
// whether it was new (its records are inserted, none skipped as if stored already) or stored (its
// changes are written, none skipped as if written already), and whether the refusal came at the write
// of its second record or at the end of the transaction, after the layer had taken its commit for done.
TEST_F(ComplexObjects, AnObjectWhoseCommitWasRolledBackIsStoredWholeByItsNextCommit) {
    struct Case {
        std::string way;
        bool stored;
        const char* operation;
        const char* table;
    };
    // New or stored, crossed with a refusal at the second record or at the end: four cases. The
    // two late refusals matter because both records have been written by then, and the object must
    // not go on taking itself for stored.
    const Case cases[] = {
        {"new, refused at its second record", false, "commitRecord", kFurther},
        {"new, refused at the commit", false, "setAccessMode", ""},
        {"stored, refused at its second record", true, "commitRecord", kFurther},
        {"stored, refused at the commit", true, "setAccessMode", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        std::unique_ptr<TstRow> object = make();
        // What a read gives for a row that does not exist. A new object must still read so after
        // its refused commit, while a stored one must read its old values.
        std::string topBefore = "<none>";
        std::string furtherBefore = "<none>";
        if (c.stored) {
            kkey(*object) = topBefore = "stored";
            furtherText(*object) = furtherBefore = "stored further";
            object->commit(2, 6);
        }
        // The keys are already fixed for a new object, so the same two keys find its rows before
        // and after the retry.
        const int32_t top = object->id().topLevel().pk();
        const int32_t further = object->id()[kFurther].pk();
        // Counted after the optional first commit, so the rows of a stored object are already
        // included.
        const int topRows = std::stoi(rows(kTop));
        const int furtherRows = std::stoi(rows(kFurther));

        kkey(*object) = c.way;
        furtherText(*object) = c.way + " further";
        recorder().refuse(c.operation, "", c.table);
        EXPECT_THROW(object->commit(2, 6), CDBBaseException);
        host.takeFailure();
        recorder().refuse("");
        EXPECT_FALSE(wide->context.controller().writeAccessOpen());
        EXPECT_EQ(stored(kTop, "KKEY", top), topBefore);
        EXPECT_EQ(stored(kFurther, kFurtherColumn, further), furtherBefore);

        object->commit(2, 6);
        EXPECT_EQ(stored(kTop, "KKEY", top), c.way);
        EXPECT_EQ(stored(kFurther, kFurtherColumn, further), c.way + " further");
        // A new object adds one row to each table and a stored one adds none. With 3 rows before,
        // for example, the retry must give 4 or 3; a second insert of the same object would show
        // as one more.
        const int added = c.stored ? 0 : 1;
        EXPECT_EQ(std::stoi(rows(kTop)), topRows + added);
        EXPECT_EQ(std::stoi(rows(kFurther)), furtherRows + added);
    }
}

TEST_F(ComplexObjects, ACommitOfOnePrototypeStoresItsValuesAndLeavesTheOthersPending) {
    std::unique_ptr<TstRow> object = make();
    kkey(*object) = "top";
    furtherText(*object) = "first";
    object->commit(2, 6);
    const int32_t top = object->id().topLevel().pk();
    const int32_t further = object->id()[kFurther].pk();

    kkey(*object) = "top changed";
    furtherText(*object) = "second";
    recorder().reset();
    // Commits by table name: the one record of that table is written, in a transaction of its own,
    // and the top-level record is left alone.
    object->commit(std::string(kFurther));
    EXPECT_EQ(recorder().sequence(), (strings{"setAccess", "commitRecord", "setAccessMode"}));
    EXPECT_EQ(recorder().lastArguments("commitRecord"), (strings{std::to_string(further), "5", kFurther}));
    EXPECT_EQ(stored(kFurther, kFurtherColumn, further), "second");
    EXPECT_FALSE(furtherText(*object).isModified());
    // Database and object differ here on purpose. The old value is stored, the new one is held in
    // memory, and the modified mark is what lets the next full commit write it.
    EXPECT_EQ(stored(kTop, "KKEY", top), "top");
    EXPECT_TRUE(kkey(*object).isModified());
    EXPECT_EQ(kkey(*object).value(), "top changed");

    // The change left pending goes with the next commit.
    object->commit(2, 6);
    EXPECT_EQ(stored(kTop, "KKEY", top), "top changed");
}

TEST_F(ComplexObjects, RefreshAndRollbackOfOnePrototypeRestoreThatPrototypesValuesOnly) {
    std::unique_ptr<TstRow> object = make();
    kkey(*object) = "a";
    furtherText(*object) = "x";
    object->commit(2, 6);
    const int32_t top = object->id().topLevel().pk();
    const int32_t further = object->id()[kFurther].pk();
    {
        RawDatabase writer(host.folder.file("kestrel.db"));
        // Both rows are changed behind the object's back. The refresh of one table must then bring
        // in "y" and leave "a" in place, although the database now holds "b".
        writer.execute("UPDATE hlx_keyvalues SET KKEY = 'b' WHERE PK = " + std::to_string(top));
        writer.execute("UPDATE hlx_secured_object SET DOM_MEMBERSHIPS_REF_CL = 'y' WHERE PK = " +
                       std::to_string(further));
    }
    object->refresh(std::string(kFurther));
    EXPECT_EQ(furtherText(*object).value(), "y");
    EXPECT_EQ(kkey(*object).value(), "a");

    kkey(*object) = "local";
    furtherText(*object) = "local";
    // Goes back to "y", the value last read by the refresh, and not to "x", which the object was
    // committed with. The local change of the other table survives with its modified mark.
    object->rollback(std::string(kFurther));
    EXPECT_EQ(furtherText(*object).value(), "y");
    EXPECT_FALSE(furtherText(*object).isModified());
    EXPECT_EQ(kkey(*object).value(), "local");
    EXPECT_TRUE(kkey(*object).isModified());
}

TEST_F(ComplexObjects, TheForeignKeyOfTheTopLevelRecordFollowsTheKnownCachedOrStoredFurtherRecord) {
    // Known: the id holds the further record.
    std::unique_ptr<TstRow> object = make();
    const CDBResultPtr top = object->id().topLevel().record();
    const CDBResultPtr further = object->id().recordOf(kFurther);
    ASSERT_TRUE(further.valid());
    // Already true before any commit: building the object on an id with both records sets the key
    // of the top-level one.
    EXPECT_EQ(top->get("SECURED_REF"), std::to_string(CPrstSimpleID::pkOf(*further)));
    EXPECT_EQ(top->get("SECURED_REF_CL"), "TstRow");
    // Compares pointers: the key must cache the very record that the id holds, not a second copy
    // of the same row.
    EXPECT_EQ(top->foreignKeys().find("SECURED_REF").cachedRecord().get(), further.get());
    object->commit(2, 6);
    EXPECT_EQ(stored(kTop, "SECURED_REF", object->id().topLevel().pk()), std::to_string(CPrstSimpleID::pkOf(*further)));

    // Cached: the id of the top-level record alone takes the record its key caches.
    CDBResultList records = newRecords();
    CDBResultList topRecord;
    topRecord.push_back(records.at(0));
    // Has to be set before make, since building the object is when the key is followed. The id
    // passed in knows the top-level record alone.
    records.at(0)->foreignKeys().find("SECURED_REF").setCachedRecord(records.at(1));
    std::unique_ptr<TstRow> cached = make(idOf(topRecord), topOnly);
    EXPECT_EQ(cached->id().recordOf(kFurther).get(), records.at(1).get());
    EXPECT_EQ(cached->id()[kFurther].pk(), CPrstSimpleID::pkOf(*records.at(1)));
    EXPECT_EQ(records.at(0)->get("SECURED_REF"), std::to_string(CPrstSimpleID::pkOf(*records.at(1))));

    // Stored: neither, so the key's row is fetched.
    const auto [storedTop, storedFurther] = store("k", "fetched");
    CDBResultPtr loaded;
    // Loads the top-level row by its key into a fresh handle, with no further record given to the
    // id.
    wide->context.proxy(kTop).create(loaded, storedTop, 6);
    CDBResultList loadedTop;
    loadedTop.push_back(loaded);
    std::unique_ptr<TstRow> fetched = make(idOf(loadedTop), topOnly);
    // Read after make, which is expected to have fetched the row and left it cached on the key.
    const CDBResultPtr reached = loaded->foreignKeys().find("SECURED_REF").cachedRecord();
    ASSERT_TRUE(reached.valid());
    EXPECT_EQ(CPrstSimpleID::pkOf(*reached), storedFurther);
    EXPECT_EQ(reached->get(kFurtherColumn), "fetched");
    EXPECT_EQ(kkey(*fetched).value(), "k");
}

TEST_F(ComplexObjects, AnObjectMadeFromRowsHoldsTheirValuesUnmodified) {
    const auto [top, further] = store("row", "further row");
    CDBResultPtr row;
    wide->context.proxy(kTop).create(row, top, 6);
    CDBResultPtr furtherRow;
    wide->context.proxy(kFurther).create(furtherRow, further, 6);
    CDBResultList furtherRecords;
    // The further row travels in the list and the top-level row as an argument of its own. The
    // object is made without an id and gets it from these rows.
    furtherRecords.push_back(furtherRow);
    auto* object = new TstRow(&wide->objects, kTop, twoTables, true);
    std::unique_ptr<TstRow> made(factory().createFromRow(TstRow::classNameConstant(), row, furtherRecords, object));
    // The factory must fill and return the object it was given. An ASSERT, because the checks
    // below are about that object.
    ASSERT_EQ(made.get(), object);
    EXPECT_TRUE(made->id().isComplex());
    EXPECT_EQ(made->id().topLevel().pk(), top);
    EXPECT_EQ(made->id()[kFurther].pk(), further);
    EXPECT_EQ(kkey(*made).value(), "row");
    EXPECT_EQ(furtherText(*made).value(), "further row");
    // Taking values over from rows must not count as a change, or the next commit would write what
    // is already stored.
    EXPECT_FALSE(made->isModified());
}

TEST_F(ComplexObjects, ASelectionByIdLoadsASimpleOrAComplexObject) {
    std::unique_ptr<TstKeyValue> simple = first->create("simple", "v");
    CPrstUserClassFactory<TstKeyValue> simpleFactory = first->factory();
    // The flag in the id picks the kind of object: false here for one record, true below for a
    // complex one.
    Owned<TstKeyValue> bySimple(simpleFactory.selectByID(
        CPrstID("TstKeyValue", false, CPrstSimpleID(kTop, simple->id().topLevel().pk())), "", CPrstSelectArgs(), 0,
        first->sample.get(), 6));
    ASSERT_EQ(bySimple->size(), 1u);
    EXPECT_EQ(bySimple->at(0)->kkey.value(), "simple");

    const auto [top, further] = store("complex", "reached");
    // Passed to the selection as the pattern of its results. Its layout has top-level attributes
    // alone, so the second record is reached through the foreign key.
    TstRow exemplar(&wide->objects, kTop, topOnly, true);
    const CPrstID complexId(TstRow::classNameConstant(), true, CPrstSimpleID(kTop, top));
    Owned<TstRow> byComplex(factory().selectByID(complexId, "", CPrstSelectArgs(), 0, &exemplar, 6));
    ASSERT_EQ(byComplex->size(), 1u);
    TstRow& loaded = *byComplex->at(0);
    EXPECT_TRUE(loaded.id().isComplex());
    EXPECT_EQ(kkey(loaded).value(), "complex");
    const CDBResultPtr reached = loaded.id().topLevel().record()->foreignKeys().find("SECURED_REF").cachedRecord();
    ASSERT_TRUE(reached.valid());
    EXPECT_EQ(CPrstSimpleID::pkOf(*reached), further);

    // The whole table, with a condition.
    store("other", "reached too");
    // With -1 in place of a key the id selects from the whole table, and the condition does the
    // narrowing. The keys "complex" and "other" match, "simple" does not, so two objects are
    // expected.
    const CPrstID everyRow(TstRow::classNameConstant(), true, CPrstSimpleID(kTop, -1));
    Owned<TstRow> all(
        factory().selectByID(everyRow, "T.KKEY IN ('complex', 'other')", CPrstSelectArgs(), 0, &exemplar, 6));
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ(kkey(*all->at(1)).value(), "other");
}
