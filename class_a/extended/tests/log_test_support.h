#pragma once

#include "exp_eval/CExpEval.h"
#include "extended/CAsyncLog.h"
#include "extended/CConfig.h"
#include "extended/CLogTarget.h"
#include "extended/CMasterController.h"
#include "standard/CException.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace hlx::test {

// A target that keeps what it is given; it can be told to fail, and to act on the logger thread.
class CRecorder : public hlx::CLogTarget {
public:
    struct CRecord {
        std::string hostName;
        std::string appName;
        uint32_t threadId;
        std::string taskName;
        std::string module;
        uint32_t facility;
        uint32_t severity;
        int32_t number;
        int32_t reasonNumber;
        std::string text;
    };

    explicit CRecorder(const std::string& name = "recorder") : CLogTarget(name) {}
    ~CRecorder() override {
        if (deleted != nullptr)
            ++*deleted;
    }

    void reconfigure(std::string setting) override {}
    void output(std::string hostName, std::string appName, uint32_t threadId, std::string taskName, std::string module,
                uint32_t facility, uint32_t severity, int32_t number, int32_t reasonNumber, std::string text) override {
        if (onOutput)
            onOutput(text);
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_calls;
        if (fail)
            HLX_THROW("CRecorder::output", HLX_MSG("Test target failure."), HLX_MSG("On purpose."));
        m_records.push_back(
            {hostName, appName, threadId, taskName, module, facility, severity, number, reasonNumber, text});
    }

    std::vector<CRecord> records() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_records;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const CRecord& r : records())
            out.push_back(r.text);
        return out;
    }
    bool has(const std::string& text) {
        for (const CRecord& r : records())
            if (r.text == text)
                return true;
        return false;
    }
    const CRecord* find(const std::string& text, CRecord& out) {
        for (const CRecord& r : records())
            if (r.text == text) {
                out = r;
                return &out;
            }
        return nullptr;
    }
    int calls() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }

    std::atomic<bool> fail{false};
    std::atomic<int>* deleted = nullptr;
    // Runs on the logger thread before each message is kept.
    std::function<void(const std::string&)> onOutput;

private:
    std::mutex m_lock;
    std::vector<CRecord> m_records;
    int m_calls = 0;
};

// A controller with a configuration, an evaluator and the real logger, which it runs from the start.
class CLogHost : public CMasterController {
public:
    CLogHost() {
        init();
        asyncLog.run();
    }
    ~CLogHost() override { asyncLog.stop(); }

    config_ptr_t config() override { return m_config; }
    CLog* logger() override { return &asyncLog; }
    hlx::CExpEval* evaluator() override { return &eval; }
    hlx::CConfigNames* configNames() override { return nullptr; }
    int32_t run() override { return 0; }
    int32_t stop() override { return 0; }
    int32_t pause() override { return 0; }
    int32_t resume() override { return 0; }

    // Everything queued so far, and what the logger thread queued while writing it, has been written.
    void sync() {
        CRecorder marker("~sync");
        asyncLog.registerTarget(&marker);
        asyncLog.deregisterTarget(&marker);
        asyncLog.registerTarget(&marker);
        asyncLog.deregisterTarget(&marker);
    }

    // Through the configuration's lock, as the logger thread reads it.
    void set(const std::string& key, const std::string& value) { config()->set(key, value); }

    hlx::CConfig settings{"1.0", "test build", nullptr};
    hlx::CExpEval eval{this};
    CAsyncLog asyncLog{this, "kestrel-test"};

private:
    config_ptr_t m_config{&settings};
};

// The undefined-behaviour checker opens a pipe for some of its checks; without a free descriptor it
// reports a fault that is not there and ends the process.
#if defined(__SANITIZE_ADDRESS__)
#define HLX_SKIP_WITHOUT_FREE_DESCRIPTORS_UNDER_UBSAN() GTEST_SKIP() << "needs a build without the sanitizers"
#else
#define HLX_SKIP_WITHOUT_FREE_DESCRIPTORS_UNDER_UBSAN() static_cast<void>(0)
#endif

// While it lives, the process can open no descriptor: its limit of open files is lowered to the
// lowest free one. For a child process (hlx::test::runInChild): the limit is the whole process's.
class CNoFreeDescriptor {
public:
    CNoFreeDescriptor() {
        if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
            return;
        const int lowest = ::dup(2);
        if (lowest < 0)
            return;
        ::close(lowest);
        const rlimit none{static_cast<rlim_t>(lowest), m_saved.rlim_max};
        m_held = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
    }
    ~CNoFreeDescriptor() {
        if (m_held)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    CNoFreeDescriptor(const CNoFreeDescriptor&) = delete;
    CNoFreeDescriptor& operator=(const CNoFreeDescriptor&) = delete;

    // Whether the limit was lowered and no descriptor opens.
    bool held() const {
        if (!m_held)
            return false;
        const int probe = ::dup(2);
        if (probe >= 0)
            ::close(probe);
        return probe < 0;
    }

private:
    rlimit m_saved{};
    bool m_held = false;
};

inline hlx::CMessage message(const std::string& text) {
    return hlx::CMessage(text, "extended");
}

} // namespace hlx::test
