#pragma once

class CRConsoleHandler;

// The creator of console handlers as they see it: a handler whose session has ended, or whose login
// failed, asks its master to stop and destroy it. The master does that on a thread of its own, never
// on the handler's thread.
class CIRConsoleMaster {
public:
    virtual ~CIRConsoleMaster();

    // Called on the handler's thread; queues the work and returns at once.
    virtual void deactivate(CRConsoleHandler* handler) = 0;
    // Called on the handler's thread once its login is over, whether it succeeded or not (never for a
    // handler whose run failed); queues the work and returns at once.
    virtual void loginEnded(CRConsoleHandler* handler);
};
