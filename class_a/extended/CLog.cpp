#include "extended/CLog.h"

CLog::~CLog() = default;
