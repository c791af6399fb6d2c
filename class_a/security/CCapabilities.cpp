#include "security/CCapabilities.h"

CCapabilities::~CCapabilities() = default;
