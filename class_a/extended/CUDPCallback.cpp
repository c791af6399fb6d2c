#include "extended/CUDPCallback.h"

CUDPCallback::~CUDPCallback() = default;

int CUDPCallback::onInput(hlx::CSockDgram&) {
    return 0;
}

int CUDPCallback::onException(hlx::CSockDgram&) {
    return 0;
}

int CUDPCallback::onSignal(int, siginfo_t*, ucontext_t*) {
    return 0;
}
