#pragma once

#include "standard/CFileOffset.h"
#include "tftp_base/CFileHandle.h"
#include "tftp_base/CNetasciiReader.h"
#include "tftp_base/CNetasciiWriter.h"
#include "tftp_base/CReadAhead.h"
#include "tftp_interfaces/CIDescriptor.h"
#include "tftp_interfaces/CState.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

// One file that the local manager opened for one transfer: the file of a download, or the temporary file
// of an upload, which close publishes under the target name in its folder or throws away. Only the
// manager that made it creates, uses and deletes it; deleting it closes what it holds.
class CDescriptor : public CIDescriptor {
public:
    // A download of the open file; the count of open descriptors, when given, shares out the read-ahead.
    CDescriptor(CFileHandle file, const CStatePtr& state, const std::atomic<int64_t>* open = nullptr);
    // An upload into a temporary file of the folder; an empty temporary name stands for an unnamed file.
    CDescriptor(CFileHandle file, const CStatePtr& state, CFileHandle folder, const std::string& target,
                const std::string& temporary);
    ~CDescriptor() override;

    const std::string& fileName() const override { return m_fileName; }

    const CFileHandle& file() const { return m_file; }
    bool binary() const { return m_binary; }
    bool transmit() const { return m_transmit; }
    // The stream offset after the last read or write.
    const hlx::CFileOffset& offset() const { return m_offset; }
    void setOffset(const hlx::CFileOffset& offset) { m_offset = offset; }
    // The transfer's state as it stands now; the upload's close reads its eof.
    const CState& state() const { return *m_state.get(); }

    // Null in octet mode, and for the other direction.
    CNetasciiReader* netasciiReader() const { return m_reader.get(); }
    CNetasciiWriter* netasciiWriter() const { return m_writer.get(); }
    // The reads of an octet download; null otherwise.
    CReadAhead* readAhead() const { return m_readAhead.get(); }

    const CFileHandle& folder() const { return m_folder; }
    const std::string& target() const { return m_target; }
    const std::string& temporary() const { return m_temporary; }
    // Whether the upload may replace a file of the target name.
    bool overwrite() const { return m_overwrite; }
    // Whether any block reached the upload.
    bool written() const { return m_written; }
    void setWritten() { m_written = true; }

private:
    CFileHandle m_file;
    bool m_binary;
    bool m_transmit;
    std::string m_fileName;
    hlx::CFileOffset m_offset;
    CStatePtr m_state;
    std::unique_ptr<CNetasciiReader> m_reader;
    std::unique_ptr<CNetasciiWriter> m_writer;
    std::unique_ptr<CReadAhead> m_readAhead;
    CFileHandle m_folder;
    std::string m_target;
    std::string m_temporary;
    bool m_overwrite = false;
    bool m_written = false;
};
