/*
 * Prepares a descriptor for its direction and mode: octet downloads get a read-ahead, netascii
 * transfers a converting reader or writer, and octet uploads no helper.
 */
#include "tftp_base/CDescriptor.h"

// The helper is built on m_file because file has been moved from. m_file is declared first, so it
// outlives the helper.
CDescriptor::CDescriptor(CFileHandle file, const CStatePtr& state, const std::atomic<int64_t>* open)
    : m_file(std::move(file)), m_binary(state->binary()), m_transmit(true), m_fileName(state->file()), m_state(state) {
    if (m_binary)
        m_readAhead = std::make_unique<CReadAhead>(m_file, open);
    else
        m_reader = std::make_unique<CNetasciiReader>(m_file);
}

CDescriptor::CDescriptor(CFileHandle file, const CStatePtr& state, CFileHandle folder, const std::string& target,
                         const std::string& temporary)
    : m_file(std::move(file)), m_binary(state->binary()), m_transmit(false), m_fileName(state->file()), m_state(state),
      m_folder(std::move(folder)), m_target(target), m_temporary(temporary), m_overwrite(state->overwrite()) {
    if (!m_binary)
        m_writer = std::make_unique<CNetasciiWriter>(m_file);
}

CDescriptor::~CDescriptor() = default;
