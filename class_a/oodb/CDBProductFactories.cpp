/*
 * Defines the factories' virtual destructors out of line, so that a factory can be deleted through
 * its base type; each destroys the strings and maps held as members and leaves the objects behind
 * pointer fields alone.
 */
#include "oodb/CDBProductFactories.h"

CDBAccessorFactory::~CDBAccessorFactory() = default;
CDBDatabaseProxyFactory::~CDBDatabaseProxyFactory() = default;
CDBTransMetaFactory::~CDBTransMetaFactory() = default;
CDBFieldFactory::~CDBFieldFactory() = default;
CDBTableFactory::~CDBTableFactory() = default;
CDBVisitorFactory::~CDBVisitorFactory() = default;
CDBErrorCodeMapFactory::~CDBErrorCodeMapFactory() = default;
CDBTableNameFactory::~CDBTableNameFactory() = default;
CDBResultPrototypeFactory::~CDBResultPrototypeFactory() = default;
CDBRecovererFactory::~CDBRecovererFactory() = default;
CDBExprEvaluatorFactory::~CDBExprEvaluatorFactory() = default;
CDBPrecompiledStmntFactory::~CDBPrecompiledStmntFactory() = default;
CDBInternalTransFactory::~CDBInternalTransFactory() = default;
