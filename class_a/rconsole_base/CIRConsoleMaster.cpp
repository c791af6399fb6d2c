/*
 * Supplies the destructor and a loginEnded that ignores the call.
 */
#include "rconsole_base/CIRConsoleMaster.h"

CIRConsoleMaster::~CIRConsoleMaster() = default;

void CIRConsoleMaster::loginEnded(CRConsoleHandler*) {}
