#pragma once

#include "security/CAccessRights.h"

#include <cstdint>

// The two rights of the tests' tables under short names.
inline constexpr int32_t kRead = CAccessRights::read;
inline constexpr int32_t kWrite = CAccessRights::write;
