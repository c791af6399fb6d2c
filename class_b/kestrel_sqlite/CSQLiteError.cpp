/*
 * Compares the whole extended code, so plain SQLITE_READONLY does not match.
 */
#include "kestrel_sqlite/CSQLiteError.h"

#include <sqlite3.h>

bool CSQLiteError::fileMoved() const {
    return m_code == SQLITE_READONLY_DBMOVED;
}
