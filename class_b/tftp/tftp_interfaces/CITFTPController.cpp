/*
 * Holds the interface's out-of-line virtual destructor, which derived controllers' destructors
 * call.
 */
#include "tftp_interfaces/CITFTPController.h"

CITFTPController::~CITFTPController() = default;
