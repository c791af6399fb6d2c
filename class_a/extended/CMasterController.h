#pragma once

#include "extended/CExceptionFacade.h"
#include "standard/CGeneralPtr.h"
#include "standard/CMultiPtr.h"
#include "standard/CNRMutex.h"
#include "standard/CTaskRegistry.h"

#include <cstdint>
#include <string>

namespace hlx {
class CConfig;
class CConfigNames;
class CExpEval;
} // namespace hlx

class CLog;

// The application controller: the one object through which every part and every plug-in reaches the
// configuration, the logger, the rule evaluator, its thread's exception stack, the task registry and
// the directories. Any thread may call it.
class CMasterController {
public:
    // Every call through the pointer locks the configuration; copies never delete it.
    using config_ptr_t = hlx::CGeneralPtr<hlx::CConfig, hlx::CMTNotOwnerPolicy, hlx::CMethodLockPolicy>;

    CMasterController();
    // Deletes the exception stack of every thread that asked for one.
    virtual ~CMasterController();
    CMasterController(const CMasterController&) = delete;
    CMasterController& operator=(const CMasterController&) = delete;

    // The kind of application; the console plug-in works only for 0.
    virtual int32_t applicationId() = 0;
    // Brings the service up; 0 = success.
    virtual int32_t start() = 0;
    virtual config_ptr_t config() = 0;
    virtual CLog* logger() = 0;
    virtual hlx::CExpEval* evaluator() = 0;
    virtual hlx::CConfigNames* configNames() = 0;
    // The calling thread's exception stack, created on its first request and kept for the controller's
    // lifetime.
    virtual CExceptionFacade* exceptionFacade();
    // A copy of the pointer to the process's task registry; copies share its lock.
    virtual CTaskRegistryPtr taskRegistry();
    // The service's run, stop, pause and continue steps.
    virtual int32_t run() = 0;
    virtual int32_t stop() = 0;
    virtual int32_t pause() = 0;
    virtual int32_t resume() = 0;
    virtual std::string moduleDirectory() = 0;
    virtual std::string storagePath() = 0;
    virtual std::string pluginDirectory() = 0;
    virtual std::string extraDirectory1() = 0;
    virtual std::string extraDirectory2() = 0;
    virtual std::string databasePath() = 0;

private:
    hlx::CMultiPtr<CExceptionFacade*, hlx::CNRMutex> m_facades;
    CTaskRegistryPtr m_taskRegistry;
};
