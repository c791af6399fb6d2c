/*
 * Simulates file access on a map of byte strings, so that transfer code can be tested without a
 * disk. Opening yields a raw handle whose object stays owned by the map of open descriptors; read,
 * write and size look the handle up there and reach the content through its file name. Two handles
 * on one name therefore see the same bytes. Operations record themselves before any check, so
 * failed calls show up in the call list too. Injected failures are consulted before the file
 * rules, and close erases the handle before it can throw.
 */
#include "tftp_interfaces/testing/CFakeFDManager.h"

#include "standard/CException.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hlx::test {

CFakeFDManager::CFakeFDManager(CITFTPController* controller) : m_controller(controller) {}

CFakeFDManager::~CFakeFDManager() = default;

void CFakeFDManager::reserved() {
    m_calls.push_back("reserved");
}

void CFakeFDManager::attached() {
    m_calls.push_back("attached");
}

void CFakeFDManager::detaching() {
    m_calls.push_back("detaching");
}

// Counts down the calls let through, then fails without changing the counter again. With `after` 2
// the first two calls lower it to 1 and 0 and pass; the third and later ones fail until the
// setting is replaced.
bool CFakeFDManager::_fails(Failure& failure) {
    if (failure.error == 0)
        return false;
    if (failure.after > 0) {
        --failure.after;
        return false;
    }
    return true;
}

CIDescriptor* CFakeFDManager::open(CStatePtr state) {
    const std::string& name = state->file();
    m_calls.push_back("open " + name);
    uint32_t error = 0;
    // An injected error wins over the file rules, so it also applies to a name that would open
    // normally.
    if (_fails(m_openFailure))
        error = m_openFailure.error;
    else if (state->transmit() && !hasFile(name))
        error = ENOENT;
    else if (!state->transmit() && hasFile(name) && !state->overwrite())
        error = EEXIST;
    if (error != 0)
        HLX_THROW_SYS("CFakeFDManager::open", HLX_MSG("Cannot open file '%1'.").push(name), error);

    // The index operator creates a missing file and the clear empties an existing one, so an
    // upload starts at length 0 in both cases.
    if (!state->transmit())
        m_files[name].clear();
    auto descriptor = std::make_unique<CFakeDescriptor>(name, state->transmit());
    // Taken before the move, which leaves `descriptor` empty. The handle is also the map key and
    // stays valid until close or the manager's destruction.
    CIDescriptor* handle = descriptor.get();
    m_open[handle] = std::move(descriptor);
    ++m_openCount;
    return handle;
}

void CFakeFDManager::close(CIDescriptor* descriptor) {
    if (descriptor == nullptr) {
        m_calls.push_back("close null");
        return;
    }
    m_calls.push_back("close");
    const auto found = m_open.find(descriptor);
    if (found == m_open.end()) {
        // Marks the running test as failed without throwing, so closing a handle twice is noticed
        // even where the caller ignores errors.
        ADD_FAILURE_AT(__FILE__, __LINE__) << "close of a descriptor that is not open";
        return;
    }
    // A copy, because the erase destroys the descriptor that holds the name and the exception
    // below still needs it.
    const std::string name = found->second->fileName();
    m_open.erase(found);
    --m_openCount;
    if (_fails(m_closeFailure))
        HLX_THROW_SYS("CFakeFDManager::close", HLX_MSG("Cannot close file '%1'.").push(name), m_closeFailure.error);
}

// Resolves a handle by its address alone, without dereferencing it, so a closed handle gives an
// exception. Callers do this before `_fails`, so an invalid handle does not use up the countdown;
// `where` names the calling operation in the exception.
CFakeDescriptor* CFakeFDManager::_descriptor(CIDescriptor* descriptor, const char* where) {
    auto it = m_open.find(descriptor);
    if (it == m_open.end())
        HLX_THROW(where, HLX_MSG("Invalid descriptor."), HLX_MSG("The descriptor is not open."));
    return it->second.get();
}

void CFakeFDManager::write(const void* data, hlx::CFileOffset offset, int32_t length, CIDescriptor* descriptor) {
    m_calls.push_back("write " + offset.string() + " " + std::to_string(length));
    CFakeDescriptor* open = _descriptor(descriptor, "CFakeFDManager::write");
    if (_fails(m_writeFailure))
        HLX_THROW_SYS("CFakeFDManager::write", HLX_MSG("Cannot write to file '%1'.").push(open->fileName()),
                      m_writeFailure.error);
    if (open->transmit() || offset.value() < 0 || length < 0)
        HLX_THROW_SYS("CFakeFDManager::write", HLX_MSG("Cannot write to file '%1'.").push(open->fileName()), EBADF);
    std::string& content = m_files[open->fileName()];
    const auto at = static_cast<size_t>(offset.value());
    // Grows the file only when the block ends past it. Writing 2 bytes at offset 5 into "abc"
    // resizes it to 7, with zero bytes at 3 and 4; a block inside the file leaves the length
    // alone.
    if (content.size() < at + size_t(length))
        content.resize(at + size_t(length));
    content.replace(at, size_t(length), static_cast<const char*>(data), size_t(length));
}

int32_t CFakeFDManager::read(void* buffer, hlx::CFileOffset offset, int32_t length, CIDescriptor* descriptor) {
    m_calls.push_back("read " + offset.string() + " " + std::to_string(length));
    CFakeDescriptor* open = _descriptor(descriptor, "CFakeFDManager::read");
    if (_fails(m_readFailure))
        HLX_THROW_SYS("CFakeFDManager::read", HLX_MSG("Cannot read from file '%1'.").push(open->fileName()),
                      m_readFailure.error);
    if (offset.value() < 0 || length < 0)
        HLX_THROW_SYS("CFakeFDManager::read", HLX_MSG("Cannot read from file '%1'.").push(open->fileName()), EINVAL);
    const std::string& content = m_files[open->fileName()];
    const auto at = static_cast<uint64_t>(offset.value());
    // At or past the end is end of file, not an error. The early return also keeps the unsigned
    // subtraction below from wrapping.
    if (at >= content.size())
        return 0;
    // For 10 bytes of content, a read of 8 at offset 8 returns min(8, 2) = 2.
    const size_t count = std::min<size_t>(size_t(length), content.size() - at);
    std::memcpy(buffer, content.data() + at, count);
    return static_cast<int32_t>(count);
}

hlx::CFileOffset CFakeFDManager::size(CIDescriptor* descriptor) {
    m_calls.push_back("size");
    CFakeDescriptor* open = _descriptor(descriptor, "CFakeFDManager::size");
    if (_fails(m_sizeFailure))
        HLX_THROW_SYS("CFakeFDManager::size", HLX_MSG("Cannot read the size of file '%1'.").push(open->fileName()),
                      m_sizeFailure.error);
    // The reported size affects only this answer; read still ends at the real content.
    auto reported = m_reportedSizes.find(open->fileName());
    if (reported != m_reportedSizes.end())
        return reported->second;
    return static_cast<int64_t>(m_files[open->fileName()].size());
}

bool CFakeFDManager::massageReqFileName(const hlx::CEndpoint& client, std::string& name) {
    m_calls.push_back("massage " + name);
    if (!massageFileNames())
        return false;
    // Tested against the name as requested and before the renames, so a name in both lists is
    // refused. The target of a rename is not tested.
    if (m_refused.count(name) != 0)
        hlx::raise(HLX_SITE("CFakeFDManager::massageReqFileName"), HLX_MSG("Refusing connection from %1.").push(client),
                   HLX_MSG("File name '%1' looks suspicious.").push(name), 0, CException::warning);
    auto rename = m_renames.find(name);
    if (rename != m_renames.end())
        name = rename->second;
    return true;
}

std::string CFakeFDManager::file(const std::string& name) const {
    // Uses find because the index operator would add the missing file, which a const method cannot
    // do. Missing and empty files look alike here; hasFile tells them apart.
    auto it = m_files.find(name);
    return it != m_files.end() ? it->second : std::string();
}

} // namespace hlx::test
