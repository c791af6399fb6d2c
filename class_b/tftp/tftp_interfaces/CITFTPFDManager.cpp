/*
 * Holds the out-of-line virtual destructors of both descriptor and manager interfaces.
 */
#include "tftp_interfaces/CITFTPFDManager.h"

#include "tftp_interfaces/CIDescriptor.h"

CIDescriptor::~CIDescriptor() = default;

CITFTPFDManager::~CITFTPFDManager() = default;
