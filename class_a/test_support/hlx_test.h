#pragma once

// Helpers shared by the test programs of every module.

#include "standard/CException.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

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
