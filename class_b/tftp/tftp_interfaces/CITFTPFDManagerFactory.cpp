/*
 * Holds the factory interface's out-of-line virtual destructor, run after derived ones.
 */
#include "tftp_interfaces/CITFTPFDManagerFactory.h"

CITFTPFDManagerFactory::~CITFTPFDManagerFactory() = default;
