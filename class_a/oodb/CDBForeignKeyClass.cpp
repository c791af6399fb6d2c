/*
 * Holds the out-of-line destructor, the one virtual function of a class otherwise inline in its
 * header.
 */
#include "oodb/CDBForeignKeyClass.h"

CDBForeignKeyClass::~CDBForeignKeyClass() = default;
