/*
 * Destroys a value with its cached-record pointer; class and owner are plain pointers and stay
 * untouched.
 */
#include "oodb/CDBForeignKeyValue.h"

CDBForeignKeyValue::~CDBForeignKeyValue() = default;
