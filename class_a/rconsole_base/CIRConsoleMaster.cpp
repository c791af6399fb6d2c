#include "rconsole_base/CIRConsoleMaster.h"

CIRConsoleMaster::~CIRConsoleMaster() = default;
