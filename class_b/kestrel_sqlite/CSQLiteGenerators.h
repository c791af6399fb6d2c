#pragma once

#include <cstdint>
#include <string>

class CSQLiteConnection;

// The key generators of one database: for every table, the last key issued for its "PK", kept in
// SCHEMA_GENERATORS. Keys run from 1 to kLastKey and are never issued twice, however many
// connections share the file. A key is taken in the connection's open write transaction when there
// is one, else in a transaction of its own; when that write transaction is rolled back, the facade
// raises the generators past the keys it issued, which their records keep. The process also keeps
// the last key it issued for each table of each database path, and issues none at or below it: a
// copy restored into the file while the service runs brings lower generators, and the keys issued
// since the copy was made, which clients were told and a session may still hold, would be issued
// again. Tables are named by the schema, never by outside text.
class CSQLiteGenerators {
public:
    // Keys are 32 bits.
    static constexpr int64_t kLastKey = 2147483646;

    explicit CSQLiteGenerators(CSQLiteConnection& connection) : m_connection(connection) {}

    // The next key of the table; false when the generator has issued its last key.
    bool next(const std::string& table, int32_t& key);
    // The last key issued for the table: at least its largest key, and the last this process issued.
    int32_t last(const std::string& table);
    // Raises the generator to the value; a lower value changes nothing.
    void raise(const std::string& table, int32_t value);
    // Raises every generator of the tables to at least its table's largest key, and makes the row of a
    // table that has none; writes nothing when every generator stands there already.
    void raiseToLargestKeys();

private:
    CSQLiteConnection& m_connection;
};
