/*
 * Defines the interface's virtual destructor out of line, in one translation unit.
 */
#include "tftp_base/CIKeyValueProvider.h"

CIKeyValueProvider::~CIKeyValueProvider() = default;
