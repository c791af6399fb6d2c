#pragma once

#include <cstdint>

// A named group of worker threads with a fixed start-up and shutdown protocol, as its owner sees it.
class CITask {
public:
    virtual ~CITask() = default;

    // Starts the threads and returns once the first one has initialised: 0, or its failure code.
    virtual int32_t run() = 0;
    // Called by the owner on another thread; returns once no thread of the task is left.
    virtual int32_t stop() = 0;
    virtual int32_t exitCode() = 0;
    // Per-thread initialisation; the first thread's result becomes the exit code.
    virtual int32_t threadInit() = 0;
    // The thread's work.
    virtual int32_t threadMain() = 0;
};
