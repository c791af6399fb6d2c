/*
 * Defines the virtual destructor through which a base pointer deletes the plug-in's concrete
 * object.
 */
#include "oodb/CDBLargeBlob.h"

CDBLargeBlob::~CDBLargeBlob() = default;
