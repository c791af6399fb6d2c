#pragma once

#include "oodb_persistence/CPrstController.h"

class CITFTPController;

// The persistence controller of the TFTP policy database, on the host's database folder.
class CPrstTFTPController : public CPrstController {
public:
    explicit CPrstTFTPController(CITFTPController* hostController);
    ~CPrstTFTPController() override;
};
