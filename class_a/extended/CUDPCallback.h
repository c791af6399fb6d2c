#pragma once

#include <csignal>
#include <ucontext.h>

namespace hlx {
class CSockDgram;
}

// The receiver of a UDP front end's events. The results go back to the reactor as the event handler's
// results: -1 removes the handler's registration of that handle.
class CUDPCallback {
public:
    virtual ~CUDPCallback();

    // A datagram is waiting on the socket.
    virtual int onInput(hlx::CSockDgram& socket);
    virtual int onException(hlx::CSockDgram& socket);
    // A signalled handle that is not the front end's own address-change watch.
    virtual int onSignal(int signal, siginfo_t* info, ucontext_t* context);
};
