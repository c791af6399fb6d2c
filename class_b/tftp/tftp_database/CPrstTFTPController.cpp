/*
 * Hands the host to the generic controller and adds no state of its own.
 */
#include "tftp_database/CPrstTFTPController.h"

#include "tftp_interfaces/CITFTPController.h"

CPrstTFTPController::CPrstTFTPController(CITFTPController* hostController) : CPrstController(hostController) {}

CPrstTFTPController::~CPrstTFTPController() = default;
