#pragma once

// The fixture of the local manager's tests: a virtual root in a fresh folder, a manager that logs into a
// recording logger, and transfers driven as the engine drives them.

#include "test_support/hlx_test.h"
#include "tftp_base/CTFTPFDManager.h"
#include "tftp_interfaces/CIDescriptor.h"
#include "tftp_interfaces/CState.h"
#include "tftp_interfaces/testing/CFakeTFTPController.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace hlx::test {

class CLocalFilesTest : public ::testing::Test {
protected:
    CLocalFilesTest() : root(temp.mkdir("root")), log(host.log), manager(std::make_unique<CTFTPFDManager>(&host)) {}

    void useFacilities(bool kernel, bool unnamed, bool descriptorLinks) {
        manager->setFacilities({kernel, unnamed, descriptorLinks});
    }

    // The state of a request for the name below the root, as the engine builds it.
    CStatePtr request(const std::string& name, bool transmit, bool binary = true, bool overwrite = false) {
        CStatePtr state(new CState(7, CState::send_data, hlx::CEndpoint("192.0.2.1:1234"), 1000000, 512));
        state->setRoot(root + "/");
        state->setFile(root + "/" + name);
        state->setReqFile(name);
        state->setTransmit(transmit);
        state->setBinary(binary);
        state->setOverwrite(overwrite);
        return state;
    }

    // Everything the file gives, read in blocks at the engine's offsets.
    std::string download(const std::string& name, bool binary = true, int32_t blksize = 512) {
        CIDescriptor* descriptor = manager->open(request(name, true, binary));
        std::string content;
        std::vector<char> block(static_cast<size_t>(blksize));
        for (int64_t offset = 0;; offset += blksize) {
            const int32_t got = manager->read(block.data(), offset, blksize, descriptor);
            content.append(block.data(), static_cast<size_t>(got));
            if (got < blksize)
                break;
        }
        manager->close(descriptor);
        return content;
    }

    // Sends the content in blocks and closes; eof tells whether the last block arrived.
    void upload(const std::string& name, const std::string& content, bool overwrite = false, bool eof = true,
                bool binary = true, size_t blksize = 512) {
        CStatePtr state = request(name, false, binary, overwrite);
        CIDescriptor* descriptor = manager->open(state);
        for (size_t offset = 0; offset < content.size(); offset += blksize) {
            const size_t length = std::min(blksize, content.size() - offset);
            manager->write(content.data() + offset, static_cast<int64_t>(offset), static_cast<int32_t>(length),
                           descriptor);
        }
        state->setEof(eof);
        manager->close(descriptor);
    }

    std::string path(const std::string& name) const { return root + "/" + name; }
    void put(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }
    static std::string contentOf(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string content(const std::string& name) const { return contentOf(path(name)); }
    // The names in a folder below the root, sorted.
    std::vector<std::string> entries(const std::string& folder = "") const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? root : path(folder)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The texts of the exception chains logged.
    std::vector<std::string> logged() {
        std::vector<std::string> texts;
        for (const auto& chain : log.chains())
            for (const std::string& text : chain)
                texts.push_back(text);
        return texts;
    }

    CTempDir temp;
    std::string root;
    CFakeTFTPController host;
    CRecordingLog& log;
    std::unique_ptr<CTFTPFDManager> manager;
};

} // namespace hlx::test
