#pragma once

#include "standard/CEndpoint.h"
#include "tftp_interfaces/CTFTPOpcode.h"

#include <cstdint>
#include <string>
#include <string_view>

// A read or write request as the packet codec decodes it: who asked, on which address, for which
// file in which mode, and the options the client sent. An option the client did not send stays
// absent with its default value.
class CTFTPRequest {
public:
    CTFTPRequest() = default;
    CTFTPRequest(const CTFTPRequest& other) = default;
    CTFTPRequest& operator=(const CTFTPRequest& other) = default;
    ~CTFTPRequest() = default;

    const hlx::CEndpoint& peer() const { return m_peer; }
    void setPeer(const hlx::CEndpoint& peer) { m_peer = peer; }
    // The server's address on which the request arrived.
    const hlx::CEndpoint& local() const { return m_local; }
    void setLocal(const hlx::CEndpoint& local) { m_local = local; }
    const std::string& fileName() const { return m_fileName; }
    void setFileName(std::string_view fileName) { m_fileName.assign(fileName); }
    // Octet mode; false is netascii.
    bool binary() const { return m_binary; }
    void setBinary(bool binary) { m_binary = binary; }
    CTFTPOpcode opcode() const { return m_opcode; }
    void setOpcode(CTFTPOpcode opcode) { m_opcode = opcode; }

    // The setters of the option values also mark the option present.
    bool hasBlksize() const { return m_hasBlksize; }
    void setHasBlksize(bool present) { m_hasBlksize = present; }
    uint32_t blksize() const { return m_blksize; }
    void setBlksize(uint32_t blksize) {
        m_blksize = blksize;
        m_hasBlksize = true;
    }

    bool hasTimeout() const { return m_hasTimeout; }
    void setHasTimeout(bool present) { m_hasTimeout = present; }
    // Microseconds.
    uint32_t timeout() const { return m_timeout; }
    void setTimeout(uint32_t microseconds) {
        m_timeout = microseconds;
        m_hasTimeout = true;
    }
    uint32_t timeoutSeconds() const { return m_timeout / kMicroPerSecond; }
    // The largest count of whole seconds that fits; larger ones stop here, so it stands for any of them.
    static constexpr uint32_t kLargestTimeoutSeconds = UINT32_MAX / 1000000;
    void setTimeoutSeconds(uint32_t seconds) {
        setTimeout((seconds < kLargestTimeoutSeconds ? seconds : kLargestTimeoutSeconds) * kMicroPerSecond);
    }

    bool hasTsize() const { return m_hasTsize; }
    void setHasTsize(bool present) { m_hasTsize = present; }
    uint64_t tsize() const { return m_tsize; }
    void setTsize(uint64_t tsize) {
        m_tsize = tsize;
        m_hasTsize = true;
    }

private:
    static constexpr uint32_t kMicroPerSecond = 1000000;

    hlx::CEndpoint m_peer;
    hlx::CEndpoint m_local;
    std::string m_fileName;
    bool m_binary = false;
    CTFTPOpcode m_opcode;
    bool m_hasBlksize = false;
    uint32_t m_blksize = 512;
    bool m_hasTimeout = false;
    uint32_t m_timeout = 3000000;
    bool m_hasTsize = false;
    uint64_t m_tsize = 0;
};
