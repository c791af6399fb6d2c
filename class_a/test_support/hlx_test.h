#pragma once

// Helpers shared by the test programs of every module.

#include "standard/CException.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hlx::test {

// The exception that f throws; a test failure when it throws nothing.
template <class F>
CException caught(F f) {
    try {
        f();
    } catch (CException& e) {
        return e;
    }
    ADD_FAILURE() << "nothing thrown";
    return CException();
}

// Runs f in a forked child, for what cannot be undone in the test process (signals, the process's
// account, its limits). Returns f's result as the child's exit status (an exception gives 99), or 128 plus
// the signal that ended the child. Assertions inside f do not reach the parent: report through the result.
template <class F>
int runInChild(F f) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        int code = 99;
        try {
            code = f();
        } catch (...) {
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A fresh folder under /tmp, removed with everything in it.
class CTempDir {
public:
    CTempDir() {
        char name[] = "/tmp/hlx_test_XXXXXX";
        const char* made = ::mkdtemp(name);
        if (made == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = made;
    }
    ~CTempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    std::string write(const std::string& name, const std::string& content) const {
        std::string path = file(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string mkdir(const std::string& name) const {
        std::string dir = file(name);
        ::mkdir(dir.c_str(), 0755);
        return dir;
    }

private:
    std::string m_path;
};

} // namespace hlx::test
