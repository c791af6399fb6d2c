#include "extended/CService.h"

#include "platform/process.h"

#include <chrono>
#include <iostream>

namespace hlx {

CService::CService(const std::string& serviceName, const std::string& displayName)
    : m_serviceName(serviceName), m_displayName(displayName) {
    platform::ignoreBrokenPipes();
    platform::blockControlSignals();
    const std::string path = platform::executablePath();
    const size_t slash = path.rfind('/');
    m_moduleDirectory = slash == std::string::npos ? std::string() : path.substr(0, slash);
    m_moduleName = slash == std::string::npos ? path : path.substr(slash + 1);
}

CService::~CService() {
    m_signals.stop();
    _joinOperations();
}

void CService::trace(uint32_t, const std::string&) {}

int32_t CService::OnInit() {
    return 0;
}

int32_t CService::OnPause() {
    m_paused = true;
    return 0;
}

int32_t CService::OnContinue() {
    m_paused = false;
    return 0;
}

bool CService::OnInstall() {
    return true;
}

int32_t CService::consoleRun() {
    _startSignals();
    bool initFailed = false;
    const int32_t result = _initAndRun(initFailed);
    if (initFailed)
        std::cout << "OnInit() returned failure with error code " << result << std::endl;
    m_signals.stop();
    _joinOperations();
    return result;
}

int32_t CService::serviceRun() {
    if (!platform::startedByServiceManager()) {
        std::cerr << m_moduleName
                  << " was not started by a service manager; use --nodaemon to run it in the foreground." << std::endl;
        return kNotStartedResult;
    }
    m_managed = true;
    _startSignals();
    int32_t result = 0;
    std::thread service([this, &result] {
        bool initFailed = false;
        result = _initAndRun(initFailed);
    });
    service.join();
    m_signals.stop();
    _joinOperations();
    m_result = result;
    return result;
}

int32_t CService::_initAndRun(bool& initFailed) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_state = state_t::starting;
        m_stopPending = false;
    }
    int32_t result = OnInit();
    m_result = result;
    initFailed = result != 0;
    bool stopPending = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_state = initFailed ? state_t::stopped : state_t::running;
        stopPending = m_stopPending;
    }
    if (initFailed)
        return result;
    _notify("READY=1");
    if (stopPending)
        _control(kControlStop);
    result = Run();
    m_result = result;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_state = state_t::stopped;
    }
    _notify("STOPPING=1");
    return result;
}

void CService::_startSignals() {
    m_signals.start([this](platform::CServiceControl control) {
        switch (control) {
        case platform::CServiceControl::stop:
            _controlHandler(kControlStop);
            break;
        case platform::CServiceControl::pause:
            _controlHandler(kControlPause);
            break;
        case platform::CServiceControl::resume:
            _controlHandler(kControlContinue);
            break;
        }
    });
}

void CService::_notify(const char* state) {
    if (!m_managed)
        return;
    // Stopping is announced once, by the stop control or by the end of Run.
    if (std::string(state) == "STOPPING=1" && m_stoppingSent.exchange(true))
        return;
    platform::notifyServiceManager(state);
}

void CService::_controlHandler(uint32_t code) {
    _control(code);
}

std::shared_ptr<CService::COperation> CService::_control(uint32_t code) {
    trace(code, "Entering Control: ");
    switch (code) {
    case kControlStop:
    case kControlShutdown: {
        trace(code, code == kControlStop ? "Caught stop event" : "Caught shutdown event");
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_state == state_t::starting)
                m_stopPending = true;
            if (m_state != state_t::running)
                return nullptr;
        }
        _notify("STOPPING=1");
        return _startOperation(kControlStop);
    }
    case kControlPause:
    case kControlContinue: {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_state != state_t::running)
            return nullptr;
    }
        return _startOperation(code);
    case kControlInterrogate:
        return nullptr;
    default:
        trace(code, "Unrecognized service control code.");
        return nullptr;
    }
}

std::shared_ptr<CService::COperation> CService::_startOperation(uint32_t code) {
    auto operation = std::make_shared<COperation>();
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_operations.begin(); it != m_operations.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = m_operations.erase(it);
        } else {
            ++it;
        }
    }
    operation->thread = std::thread([this, code, raw = operation.get()] { _operation(code, raw); });
    m_operations.push_back(operation);
    return operation;
}

void CService::_operation(uint32_t code, COperation* operation) {
    int32_t result = 0;
    switch (code) {
    case kControlStop:
        result = OnStop();
        break;
    case kControlPause:
        result = OnPause();
        break;
    default:
        result = OnContinue();
        break;
    }
    m_result = result;
    std::lock_guard<std::mutex> guard(m_lock);
    operation->result = result;
    operation->done = true;
    m_changed.notify_all();
}

int32_t CService::_waitFor(const std::shared_ptr<COperation>& operation) {
    if (!operation)
        return m_result;
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(kControlWaitMs), [&] { return operation->done; }))
        return -1;
    // The hook's own value: Run may have ended and replaced the result field meanwhile.
    return operation->result;
}

void CService::_joinOperations() {
    std::list<std::shared_ptr<COperation>> operations;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        operations.swap(m_operations);
    }
    for (const auto& operation : operations)
        operation->thread.join();
}

int32_t CService::controlStop() {
    return _waitFor(_control(kControlStop));
}

int32_t CService::controlPause() {
    return _waitFor(_control(kControlPause));
}

int32_t CService::controlContinue() {
    return _waitFor(_control(kControlContinue));
}

bool CService::install(uint32_t, uint32_t, uint32_t) {
    std::cout << "Service Registration Failure:\n\tThis platform has no service registry." << std::endl;
    return false;
}

bool CService::remove() {
    std::cout << "Service DeRegistration Failure:\n\tThis platform has no service registry." << std::endl;
    return false;
}

} // namespace hlx
