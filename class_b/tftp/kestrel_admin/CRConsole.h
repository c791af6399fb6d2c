#pragma once

#include "extended/CCommandNotify.h"
#include "extended/CPlugin.h"
#include "kestrel_admin/CRConsoleAcceptor.h"
#include "tftp_interfaces/CITFTPController.h"

#include <cstdint>
#include <string>

// The plug-in object of the remote console: running it starts the acceptor task, stopping it ends the
// acceptor, whose thread closes the listening sockets and every session before it ends.
//
// No entry point returns with an exception of this library on the calling thread's stack: the host
// may destroy such a stack only after the library is gone.
template <class T>
class CRConsole : public CPlugin {
public:
    explicit CRConsole(const std::string& dependencies = std::string()) : m_dependencies(dependencies) {}
    // The host stops the plug-in before destroying it; an acceptor left over has had its stop.
    ~CRConsole() override { delete m_acceptor; }

    int32_t init() override { return 0; }
    void fini() override {}
    uint8_t priority() override { return 200; }

    int32_t run() override {
        if (m_acceptor != nullptr)
            return 0;
        CMasterController* host = controller();
        try {
            m_acceptor = new CRConsoleAcceptor<T>(host);
            const int32_t result = m_acceptor->run();
            if (result != 0)
                _drop();
            return result;
        } catch (hlx::CException& e) {
            _flush(host, e);
            _drop();
            return 2;
        }
    }

    void stop() override {
        if (m_acceptor == nullptr)
            return;
        try {
            m_acceptor->stop();
        } catch (hlx::CException& e) {
            _flush(controller(), e);
        }
        _drop();
    }

    void reservedA() override {}
    void reservedB() override {}
    std::string name() override { return "Remote Console"; }
    int32_t reservedValue() override { return 0; }
    std::string interfaces() override { return "CRConsole"; }
    std::string dependencies() override { return m_dependencies; }

private:
    void _drop() {
        delete m_acceptor;
        m_acceptor = nullptr;
    }

    // Logged, and gone from this thread's stack.
    static void _flush(CMasterController* host, hlx::CException& e) { CCommandNotify::report(host, "rconsole", e); }

    CRConsoleAcceptor<T>* m_acceptor = nullptr;
    std::string m_dependencies;
};
