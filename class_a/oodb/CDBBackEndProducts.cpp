/*
 * Defines the virtual destructors through which back end products are deleted by base pointer.
 */
#include "oodb/CDBBackEndProducts.h"

CDBErrorCodeMap::~CDBErrorCodeMap() = default;
CDBRecoverer::~CDBRecoverer() = default;
CDBExpressionEvaluator::~CDBExpressionEvaluator() = default;
CDBInternalTransaction::~CDBInternalTransaction() = default;
CDBTransactionFactory::~CDBTransactionFactory() = default;
