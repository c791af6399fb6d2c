/*
 * Drives the database layer from end to end over an in-memory back end: it draws keys, writes
 * three records through a visitor, walks them back by key and takes everything down again. The
 * work runs in a thread of its own, which leaves its results in a CLayerRun for the test body to
 * check after the join. Setup order matters: the back end's factory is registered before the
 * database is opened, and the statements are created before a transaction names them. Each
 * transaction is ended before the next one starts.
 */
#include "memory_backend.h"
#include "oodb/CDBConstants.h"
#include "oodb/CDBDataPtr.h"
#include "oodb/CDBNumericContext.h"
#include "oodb/CDBResultPrototype.h"
#include "oodb/CDBResultPtr.h"
#include "oodb/CDBTagSpec.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace oodb_memory;

namespace {

const std::string kMemoryHosts = "ADDRESS=[__DB_TYPE_STRING__]\nNAME=[__DB_TYPE_STRING__]\nPK=[__DB_TYPE_LONG__]";

// The default statement of the name, over the table's own fields.
CDBTagSpec defaultStatement(const std::string& name) {
    CDBTagSpec spec;
    for (const CDBStatementTemplate& entry : DEFAULT_STATEMENT_TEMPLATES())
        if (entry.name == name) {
            spec.setStatement(entry.text);
            spec.setArgNames(entry.keys);
            spec.setArgTypes(entry.types);
            spec.setCursorNumber(entry.cursor);
            spec.setCursorClause(2);
            spec.setStatementType(0);
            return spec;
        }
    // An unknown name fails the test but still returns an empty spec, so the caller carries on.
    ADD_FAILURE() << "no default statement " << name;
    return spec;
}

// A transaction of the proxy whose current statement is the one of the name.
void runStatement(CDBTableInterfaceProxy& proxy, const std::string& name) {
    CDBTransParam param;
    param.setType(3);
    param.setQuiet(true);
    param.statement(1) = name;
    // The transaction is still open on return; the caller closes it with endTransaction().
    proxy.createTransaction(param);
}

using row_t = std::map<std::string, std::string>;

row_t valuesOf(const CDBResultClone& record) {
    row_t values;
    // Takes a plain copy of the columns, so the values can be compared after the record is gone.
    for (const auto& [column, value] : record)
        values[column] = value;
    return values;
}

// One thread's whole use of the layer over the in-memory back end: the rows it wrote and read back.
struct CLayerRun {
    std::vector<int32_t> keys;
    std::vector<row_t> written;
    std::vector<row_t> read;
    int closes = 0;
    bool closedProxyReturned = false;

    void run(CMemDatabase& database) {
        hlx::test::CFakeTFTPController host;
        auto controller = std::make_unique<CDBController>(&host);
        auto session = std::make_unique<CDBBaseSession>(controller.get());
        controller->facade()->registerAbstractFactory(session.get(), newMemoryBackEnd(controller.get(), database),
                                                      nullptr);
        session->createThreadFacade();
        controller->openDatabase(0, nullptr, 0, false);
        // The cast relies on the factory registered above, whose back end supplies this proxy
        // type.
        auto* opened = static_cast<CMemDatabaseProxy*>(controller->database());

        CDBAccessorI* accessor = controller->accessor("hosts");
        // A failed ASSERT returns from run at once, which works because the function is void; the
        // vectors then stay empty for the test body.
        ASSERT_NE(accessor, nullptr);
        accessor->registerThread(CDBTypeStringMap(hlx::CStringMap(kMemoryHosts)), session.get());
        CDBTableInterfaceProxy& proxy = *accessor->currentProxy();
        for (const std::string& name : {SELECT_LARGEST_PRIMARY_KEY(), INSERT_ALL_FIELDS(), FAST_SELECT_PK_GT()})
            proxy.tableInterface()->create(name, defaultStatement(name), CDBTypeStringMap());

        for (int i = 0; i < 3; ++i)
            keys.push_back(accessor->nextKey(PRIMARY_KEY_NAME()));
        // Drawing keys leaves no transaction open, so runStatement below can begin its own.
        EXPECT_FALSE(proxy.hasTransaction());

        {
            // The enclosing block destroys the visitor and the prototype, both tied to the
            // session, before the thread is deregistered and the session deleted.
            const std::unique_ptr<CDBTransactionVisitor> visitor(session->visitor(1));
            ASSERT_NE(visitor, nullptr);
            CDBResultPrototype hosts("hosts", session.get());
            hosts.setDataPtr(CDBDataPtr(accessor, true, nullptr));

            runStatement(proxy, INSERT_ALL_FIELDS());
            for (size_t i = 0; i < keys.size(); ++i) {
                const CDBResultPtr record(hosts.newClone(0));
                record->setPk(static_cast<uint32_t>(keys[i]));
                record->set("NAME", "host-" + std::to_string(i));
                record->set("ADDRESS", "10.0.0." + std::to_string(i + 1));
                EXPECT_TRUE(visitor->writeRecord(record.get(), hosts.dataPtr()));
                written.push_back(valuesOf(*record));
            }
            proxy.endTransaction();

            runStatement(proxy, FAST_SELECT_PK_GT());
            hosts.setFirstNumericContext(CDBNumericContext());
            // start() gives the first row and step() the following ones; both return false when
            // there is none, so an empty table skips the loop.
            for (bool more = hosts.start(); more; more = hosts.firstNumericContext().step(hosts.dataPtr(), false)) {
                const CDBResultPtr record(hosts.newClone(0));
                // readRecord returns false here even though a row arrives, so hasData() is what
                // confirms the read.
                EXPECT_FALSE(visitor->readRecord(record.get(), hosts.dataPtr()));
                EXPECT_TRUE(record->hasData());
                EXPECT_EQ(static_cast<int32_t>(record->pk()), hosts.firstNumericContext().key());
                read.push_back(valuesOf(*record));
            }
            proxy.endTransaction();
        }

        EXPECT_EQ(accessor->deregisterThread(), 0);
        CDBDatabaseProxyI* closed = accessor->releaseDatabaseThread();
        closedProxyReturned = closed == opened;
        // Read before the delete, because opened and closed are expected to be the same object.
        closes = opened->closed;
        delete closed;
        // The session goes first, while the controller it was built on and the registered factory
        // still exist.
        session.reset();
        controller->facade()->deRegisterFactory();
    }
};

} // namespace

TEST(MemoryBackEnd, RecordsWrittenUnderNewKeysReadBackThroughANumericWalk) {
    CMemDatabase database;
    CLayerRun run;
    // The join completes before any result is read, so the checks below need no locking.
    std::thread([&] { run.run(database); }).join();

    // The table was created with the required fields.
    ASSERT_EQ(database.tables.count("hosts"), 1u);
    EXPECT_EQ(database.tables["hosts"].columns.string(), CDBTypeStringMap(hlx::CStringMap(kMemoryHosts)).string());

    EXPECT_EQ(run.keys, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(std::set<int32_t>(run.keys.begin(), run.keys.end()).size(), 3u);
    ASSERT_EQ(run.written.size(), 3u);
    EXPECT_EQ(run.written[0], (row_t{{"ADDRESS", "10.0.0.1"}, {"NAME", "host-0"}, {"PK", "1"}}));
    // Rows are walked in ascending key order, which is also the order they were written in, so the
    // two lists match as they stand.
    EXPECT_EQ(run.read, run.written);
    EXPECT_EQ(database.tables["hosts"].rows.size(), 3u);
    EXPECT_EQ(database.tables["hosts"].rows[3]["NAME"], "host-2");
    // The key source advanced once per key.
    EXPECT_EQ(database.tables["hosts"].generator, 3);

    EXPECT_TRUE(run.closedProxyReturned);
    EXPECT_EQ(run.closes, 1);
}
