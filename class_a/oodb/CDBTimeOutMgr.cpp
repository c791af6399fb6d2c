#include "oodb/CDBTimeOutMgr.h"

#include "oodb/CDBException.h"
#include "standard/CGuard.h"
#include "standard/CNRMutex.h"

#include <memory>

namespace {

CDBTimeOutMgr::task_t* makeTask() {
    return new CDBTimeOutMgr::task_t("db-timeout-manager", 1);
}

// Shared by every manager object; built on first use, so that no other static's order matters.
struct CSharedState {
    hlx::CNRMutex lock;
    CDBTimeOutMgr::task_t* task = nullptr;
    int32_t count = 0;
    CDBTimeOutMgr::task_maker_t maker = makeTask;
};

CSharedState& shared() {
    static CSharedState* state = new CSharedState();
    return *state;
}

} // namespace

CDBTimeOutMgr::~CDBTimeOutMgr() = default;

void CDBTimeOutMgr::open() {
    CSharedState& state = shared();
    hlx::CGuard<hlx::CNRMutex> guard(state.lock);
    if (state.task == nullptr) {
        std::unique_ptr<task_t> task(state.maker());
        // run throws itself when no thread starts at all; either way the task is not kept.
        if (task->run() != 0)
            hlx::raise(HLX_SITE("CDBTimeoutMgr::open"), HLX_MSG("Failed to initialize timeout manager."),
                       HLX_MSG("Task failed to run."));
        state.task = task.release();
    }
    ++state.count;
}

void CDBTimeOutMgr::close() {
    CSharedState& state = shared();
    hlx::CGuard<hlx::CNRMutex> guard(state.lock);
    if (--state.count != 0 || state.task == nullptr)
        return;
    state.task->stop();
    delete state.task;
    state.task = nullptr;
}

ACE_Reactor* CDBTimeOutMgr::reactor() const {
    return shared().task->reactor();
}

int32_t CDBTimeOutMgr::openCount() {
    CSharedState& state = shared();
    hlx::CGuard<hlx::CNRMutex> guard(state.lock);
    return state.count;
}

void CDBTimeOutMgr::setTaskMaker(task_maker_t maker) {
    CSharedState& state = shared();
    hlx::CGuard<hlx::CNRMutex> guard(state.lock);
    state.maker = maker != nullptr ? maker : makeTask;
}
