#pragma once

#include "standard/CException.h"

// A command that a command-queue task could not take because its queue is full; the command stays
// with the sender, who may try again.
class CExQueueFull : public hlx::CException {
public:
    CExQueueFull() = default;
    CExQueueFull(const CExQueueFull& other) = default;
    ~CExQueueFull() override;
    CException* clone() const override;
};
