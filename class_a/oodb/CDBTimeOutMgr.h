#pragma once

#include "ace_ext/CMTGeneralReactor.h"
#include "extended/CReactorTask.h"

#include <cstdint>

class ACE_Reactor;

// The process-wide thread on which the lock timers of every accessor run: the reactor task
// "db-timeout-manager". Each accessor opens it when it is built and closes it when it goes; the
// first open starts the task, the last close stops it. Instances hold nothing; the state is shared.
class CDBTimeOutMgr {
public:
    using task_t = CReactorTask<hlx::CMTGeneralReactor>;
    // Makes the task that open runs; tests put in one that fails to start.
    using task_maker_t = task_t* (*)();

    CDBTimeOutMgr() = default;
    virtual ~CDBTimeOutMgr();

    // Starts the task when it is not running and counts one user. A task that does not start is
    // deleted and the manager stays closed, its count unchanged.
    void open();
    // Drops one user; the last one stops the task and waits for its thread.
    void close();
    // The shared task's reactor; valid while the caller holds an open.
    ACE_Reactor* reactor() const;

    static int32_t openCount();
    // Null restores the default maker.
    static void setTaskMaker(task_maker_t maker);
};
