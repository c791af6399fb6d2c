#include "extended/CExQueueFull.h"

CExQueueFull::~CExQueueFull() = default;

hlx::CException* CExQueueFull::clone() const {
    return new CExQueueFull(*this);
}
