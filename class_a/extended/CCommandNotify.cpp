#include "extended/CCommandNotify.h"

#include "extended/CExceptionFacade.h"
#include "extended/CICommandQueueTask.h"
#include "extended/CMasterController.h"

#include <cstdio>

CCommandNotify::CCommandNotify(CMasterController* host, CICommandQueueTask* task)
    : CICommandQueueTaskHandler(task), m_host(host) {}

CCommandNotify::~CCommandNotify() {
    try {
        close();
    } catch (hlx::CException& e) {
        report(m_host, task()->taskName(), e);
    }
}

int CCommandNotify::handle_input(ACE_HANDLE) {
    uint64_t value = 0;
    if (!_peekData(value))
        return 0;
    _readData();
    if (value == 0)
        return 0;
    // Owned from here, so that the holder goes also when reaching its command throws.
    std::unique_ptr<CAsyncCommandPtr> holder(reinterpret_cast<CAsyncCommandPtr*>(value));
    if ((*holder)->runsInline() || !task()->deferCommand(this, holder)) {
        execute(std::move(holder));
        return 0;
    }
    // A hook that claimed the command without taking it leaves it to be discarded.
    if (holder)
        _discard(std::move(holder));
    return 0;
}

void CCommandNotify::purge() {
    uint64_t value = 0;
    while (_peekData(value)) {
        _readData();
        if (value != 0)
            _discard(std::unique_ptr<CAsyncCommandPtr>(reinterpret_cast<CAsyncCommandPtr*>(value)));
    }
}

void CCommandNotify::execute(std::unique_ptr<CAsyncCommandPtr> holder) {
    CAsyncCommandPtr command(*holder);
    try {
        const uint32_t index = task()->currentThreadIndex();
        command->execute(index);
        command->complete();
    } catch (hlx::CException& e) {
        report(m_host, task()->taskName(), e);
        try {
            command->complete();
        } catch (hlx::CException& again) {
            report(m_host, task()->taskName(), again);
        }
    }
}

void CCommandNotify::_discard(std::unique_ptr<CAsyncCommandPtr> holder) {
    if (holder->get() == nullptr)
        return;
    // Completing without executing leaves the command's result unsuccessful.
    try {
        holder->get()->complete();
    } catch (hlx::CException& e) {
        report(m_host, task()->taskName(), e);
    }
}

void CCommandNotify::report(CMasterController* host, const std::string& taskName, hlx::CException& e) {
    if (host == nullptr) {
        std::fprintf(stderr, "Task '%s': %s\n", taskName.c_str(), e.text().c_str());
        return;
    }
    CExceptionFacade* facade = host->exceptionFacade();
    e.addToStack(facade);
    facade->flush();
}
