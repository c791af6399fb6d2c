#include "extended/CLog.h"

CLog::~CLog() = default;

void CLog::neverWaitOnThisThread() {}

void CLog::giveCreatedFiles(int64_t, int64_t) {}

void CLog::logOne(const hlx::CException& e) {
    CExceptionFacade::stack_t stack;
    stack.push_back(CExceptionFacade::pointer_t(e.clone()));
    logException(stack);
}
