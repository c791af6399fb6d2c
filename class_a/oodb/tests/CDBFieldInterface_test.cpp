/*
 * Exercises what CDBFieldInterface does by itself, using small subclasses that override as little
 * as possible. Bindings create a cell on demand and pass reads and writes through its refresh and
 * apply, which the fakes here make visible by changing the value. Data stores, indicators and
 * bindings are given to a field as plain addresses of locals, so those locals have to outlive
 * their use through the field.
 */
#include "db_failure.h"
#include "oodb/CDBFieldInterface.h"
#include "oodb/CDBResultPrototype.h"
#include "record_fakes.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using oodb_test::CTextField;
using oodb_test::dbFailure;
using oodb_test::expectRaised;

namespace {
// This one override is enough to make the class concrete, so the other answers the tests get from
// it come from the base.
class CBareField : public CDBFieldInterface {
public:
    void assignTo(CDBFieldInterface& target) override {}
};

// Counts the cells it makes and what they are asked.
class CCountingBinding : public CDBIntBinding {
public:
    class CCell : public CDBValueCell<int32_t> {
    public:
        explicit CCell(CCountingBinding& owner) : m_owner(owner) {}
        // Adds one per refresh, which tells a refreshed read from a plain one: a stored 13 reads
        // back as 14.
        void refresh() override {
            ++m_owner.refreshes;
            setValue(value() + 1);
        }
        // The odd result for 13 shows whether the code from apply comes back through setBoundInt.
        int32_t apply() override { return value() == 13 ? -2 : 0; }

    private:
        CCountingBinding& m_owner;
    };

    int cells = 0;
    int refreshes = 0;

protected:
    // The counter reveals whether the binding asks for a second cell after its first use.
    CDBValueCell<int32_t>* createCell() override {
        ++cells;
        return new CCell(*this);
    }
};

class CTextBinding : public CDBTextBinding {
    class CCell : public CDBValueCell<std::string> {
        void refresh() override { setValue(value() + "!"); }
        int32_t apply() override { return 0; }
    };

protected:
    CDBValueCell<std::string>* createCell() override { return new CCell; }
};

// Writes down which store a field chose.
class CStoreJournal : public CDBResultPrototype {
public:
    CStoreJournal() : CDBResultPrototype("hosts", nullptr) {}
    // Logs the call, then passes it to the base so that the value still reaches the record and
    // get() can return it.
    void storeField5(const std::string& column, const CDBFieldInterface& field) override {
        stores.push_back("5 " + column);
        CDBResultPrototype::storeField5(column, field);
    }
    std::vector<std::string> stores;
};
} // namespace

TEST(CDBFieldInterface, DefaultsAreNeutralAndBothStoresAreMissing) {
    CBareField field;
    EXPECT_EQ(field.doubleValue(), 0.0);
    EXPECT_EQ(field.intValue(), 0);
    EXPECT_EQ(field.stringValue(), "");
    EXPECT_FALSE(field.isNull());
    EXPECT_EQ(field.name(), "");
    EXPECT_EQ(field.fieldType(), CDBFieldType::TYPE_UNKNOWN);
    EXPECT_EQ(field.indicator(), nullptr);
    EXPECT_EQ(field.value(), nullptr);
    EXPECT_FALSE(field.flag());
    EXPECT_EQ(&field.setText("x"), &field);
    EXPECT_EQ(&field.setDouble(1.5), &field);
    EXPECT_FALSE(field.hasOutputStore());
    EXPECT_FALSE(field.hasInputStore());

    hlx::CException read = dbFailure<2>([&] { field.getOutputDataStore(); });
    expectRaised(read, "Unable to read column value.", "Column has not been opened for read.",
                 "CDBFieldInterface::getOutputDataStore");
    EXPECT_EQ(read.object(), &field);
    // rfind from position 0 is a prefix test, so the file extension does not matter.
    EXPECT_EQ(read.file().rfind("class_a/oodb/CDBFieldInterface", 0), 0u) << read.file();
    expectRaised(dbFailure<3>([&] { field.getInputDataStore(); }), "Unable to write column value.",
                 "Column is read-only.", "CDBFieldInterface::getInputDataStore");
}

TEST(CDBFieldInterface, TheOutputStoreAloneLeavesTheInputMissing) {
    CBareField field;
    int buffer = 0;
    field.setOutputDataStore(&buffer);
    EXPECT_TRUE(field.hasOutputStore());
    EXPECT_EQ(field.getOutputDataStore(), &buffer);
    EXPECT_FALSE(field.hasInputStore());
    // The two stores are tracked apart: setting the output store does not make the column
    // writable, and asking for the input store still raises kind 3.
    expectRaised(dbFailure<3>([&] { field.getInputDataStore(); }), "Unable to write column value.",
                 "Column is read-only.", "CDBFieldInterface::getInputDataStore");
}

TEST(CDBFieldInterface, SizesWritesZeroToBoth) {
    CBareField field;
    // Nonzero starting values prove that sizes() writes to both arguments.
    int32_t first = 7;
    int32_t second = -3;
    EXPECT_EQ(field.sizes(first, second), 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
}

TEST(CDBFieldInterface, ABindingMakesItsCellOnce) {
    CBareField field;
    CCountingBinding ints;
    CTextBinding texts;
    field.setIntBinding(&ints);
    field.setTextBinding(&texts);

    EXPECT_EQ(field.setBoundInt(5), 0);
    // The value is stored although apply reports -2: the read below starts from 13 and one refresh
    // makes it 14. Both writes and the read share the same cell.
    EXPECT_EQ(field.setBoundInt(13), -2);
    EXPECT_EQ(ints.cells, 1);
    EXPECT_EQ(field.boundInt(), 14);
    EXPECT_EQ(ints.refreshes, 1);

    EXPECT_EQ(field.setBoundText("ab"), 0);
    // The unrefreshed read has to come first, because boundText() refreshes the cell and changes
    // its value to "ab!".
    EXPECT_EQ(field.boundTextUnrefreshed(), "ab");
    EXPECT_EQ(field.boundText(), "ab!");
}

TEST(CDBFieldInterface, ACopyKeepsTypeAndStoresButNotTheName) {
    CTextField source("NAME", "abc");
    int16_t indicator = 0;
    int in = 0;
    int out = 0;
    int extra = 0;
    CCountingBinding ints;
    source.setIndicatorPointer(&indicator);
    source.setInputDataStore(&in);
    source.setOutputDataStore(&out);
    source.setExtra(&extra);
    source.setIntBinding(&ints);
    source.setIndicator(-1);
    // setIndicator writes through the pointer set above, so the local variable itself changes.
    EXPECT_EQ(indicator, -1);

    // The copy points at the same indicator, stores and extra data as its source, but starts with
    // an empty name and no int binding.
    const CTextField copy(source);
    EXPECT_EQ(copy.name(), "");
    EXPECT_EQ(copy.fieldType(), CDBFieldType::TYPE_STRING);
    EXPECT_EQ(copy.typeText(), "[__DB_TYPE_STRING__]");
    EXPECT_EQ(copy.indicator(), &indicator);
    EXPECT_EQ(copy.getInputDataStore(), &in);
    EXPECT_EQ(copy.getOutputDataStore(), &out);
    EXPECT_EQ(copy.extra(), &extra);
    EXPECT_EQ(copy.intBinding(), nullptr);
}

TEST(CDBFieldInterface, TakeFromAsksTheSource) {
    CTextField source("A");
    CTextField target("B");
    // takeFrom turns the call round: the source is given the target and notes it in its list, and
    // the target is returned for chaining.
    EXPECT_EQ(&target.takeFrom(source), &target);
    EXPECT_EQ(source.targets, (std::vector<CDBFieldInterface*>{&target}));
}

TEST(CDBFieldInterface, ForwardStoresTheTextUnderItsNameThroughTheFifthStore) {
    CStoreJournal record;
    const CTextField field("NAME", "x ");
    EXPECT_EQ(&field.forward(record), &field);
    // The trailing blank survives, so the text is stored untrimmed.
    EXPECT_EQ(record.get("NAME"), "x ");
    EXPECT_EQ(record.stores, (std::vector<std::string>{"5 NAME"}));
}
