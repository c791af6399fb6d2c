#include "tftp_database/CCommonDefaultRecords.h"

CCommonDefaultRecords::~CCommonDefaultRecords() = default;

void CCommonDefaultRecords::create(CPrstDBSession*) {}
