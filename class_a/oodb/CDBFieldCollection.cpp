#include "oodb/CDBFieldCollection.h"

CDBFieldCollection::~CDBFieldCollection() = default;
