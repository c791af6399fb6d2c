/*
 * Keeps the engine's queue and table of transfers in order and carries finished transfers out of
 * them. The queue owns the transfers, and one marked complete is retired when _nextTransfer meets
 * it at the front. Retiring publishes a copy of the state and then gives the descriptor back to
 * its manager. An abort from another thread only marks the state under the lock and leaves the
 * rest to the engine.
 */
#include "tftp_server/CTFTPServerBase.h"

#include "extended/CExceptionFacade.h"
#include "standard/CException.h"
#include "standard/CGuard.h"
#include "tftp_interfaces/CITFTPFDManager.h"
#include "tftp_interfaces/CStateEvent.h"

#include <memory>

CTFTPServerBase::CTFTPServerBase(CITFTPController* controller) : m_controller(controller) {}

CTFTPServerBase::~CTFTPServerBase() = default;

CTransfer* CTFTPServerBase::_nextTransfer(int64_t now) {
    while (CTransfer* first = m_deadlineQueue.settle(now)) {
        // Complete transfers leave whatever their due time; the loop then looks at the new front.
        if (first->state.get()->state() == CState::complete) {
            _retire(m_deadlineQueue.pop());
            continue;
        }
        // The front has the earliest deadline: if it is due at 500 and now is 400, nothing is due.
        return first->due <= now ? first : nullptr;
    }
    return nullptr;
}

void CTFTPServerBase::_retire(std::unique_ptr<CTransfer> transfer) {
    if (!transfer)
        return;
    CState* state = transfer->state.get();
    // Published before the descriptor is dealt with, so a failing close cannot suppress the event.
    _publishState(transfer->state);
    CIDescriptor* descriptor = state->descriptor();
    if (descriptor == nullptr)
        return;
    // Cleared first: whatever the close does, the descriptor is the manager's again.
    state->setDescriptor(nullptr);
    CITFTPFDManager* manager = state->manager();
    try {
        if (manager != nullptr)
            manager->close(descriptor);
    } catch (hlx::CException& e) {
        _report(e);
    }
}

void CTFTPServerBase::_publishState(const CStatePtr& state) {
    if (m_udpPublisher.isNull() || state.isNull())
        return;
    try {
        // Each step owns what it made until the next one takes it over.
        std::unique_ptr<CState> copy(state.deepCopy());
        std::unique_ptr<CStateEvent> stateEvent(new CStateEvent(copy.get()));
        copy.release();
        CAppEventPtr event(stateEvent.release());
        const uint32_t transferId = state.get()->id();
        m_udpPublisher->publish(event, transferId);
    } catch (hlx::CException& e) {
        _report(e);
    }
}

CITFTPFDManager* CTFTPServerBase::_managerForFile(std::string& fileName, std::string& protocol) {
    const size_t separator = fileName.find("://");
    if (separator == std::string::npos)
        return m_defaultManager;
    protocol = fileName.substr(0, separator);
    const CTFTPFDManagerMap& managers = m_controller->fdManagers();
    const auto found = managers.find(protocol);
    if (found == managers.end())
        return nullptr;
    fileName.erase(0, separator + 3);
    return found->second.get();
}

bool CTFTPServerBase::abortTransfer(uint32_t transferId) {
    hlx::CGuard<hlx::CNRMutex> guard(m_transferLock);
    // The table is keyed by endpoint, so a number needs a full scan.
    for (auto& entry : m_transfers) {
        CState* state = entry.second->state.get();
        if (state == nullptr || state->id() != transferId)
            continue;
        // The deadline is not moved, so the transfer ends when its turn comes.
        state->setState(CState::failed);
        state->setError(CTFTPError(CTFTPError::undefined));
        state->setStatus("Transfer aborted");
        return true;
    }
    return false;
}

void CTFTPServerBase::_report(hlx::CException& e) {
    CExceptionFacade* facade = m_controller->exceptionFacade();
    e.addToStack(facade);
    facade->flush();
}
