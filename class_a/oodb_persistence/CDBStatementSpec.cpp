#include "oodb_persistence/CDBStatementSpec.h"

CDBStatementSpec::~CDBStatementSpec() = default;
