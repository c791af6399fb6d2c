#include "security/CBlowfish.h"
#include "security/key_file_io.h"
#include "standard/CException.h"
#include "test_support/hlx_test.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using hlx::CBlowfish;
using hlx::CException;
using hlx::test::caught;

namespace {
using Bytes = std::vector<unsigned char>;

class CKeyFileTest : public ::testing::Test {
protected:
    void TearDown() override { hlx::security_detail::keyFileWrite = ::write; }

    std::string path(const std::string& name) const { return m_temp.file(name); }

    void writeFile(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    Bytes readFile(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static Bytes encipher(const CBlowfish& cipher) {
        Bytes block(16, 0x33);
        cipher.encrypt(block.data(), block.size(), CBlowfish::CBC);
        return block;
    }

    hlx::test::CTempDir m_temp;
    const std::string m_dir = m_temp.path();
};

// Stores half of what it is given once, then reports a full disk.
ssize_t shortWriter(int fd, const void* data, size_t count) {
    static bool first = true;
    if (first) {
        first = false;
        return ::write(fd, data, count / 2);
    }
    first = true;
    errno = ENOSPC;
    return -1;
}

// Stores at most 100 bytes per call, as a slow device may.
ssize_t tricklingWriter(int fd, const void* data, size_t count) {
    return ::write(fd, data, count < 100 ? count : 100);
}
} // namespace

TEST_F(CKeyFileTest, CreatesRandomPrivateFileAndReadsItBack) {
    const CBlowfish creator;
    creator.create_key_file(m_dir, "key.bin");
    struct stat st {};
    ASSERT_EQ(stat(path("key.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 1024);

    const Bytes bytes = readFile("key.bin");
    CBlowfish fromFile;
    fromFile.init_from_file(m_dir, "key.bin", 1024);
    CBlowfish direct;
    direct.init(bytes.data(), 56);
    EXPECT_EQ(encipher(fromFile), encipher(direct));

    // A second key file differs: the bytes are random, not from a time seed.
    creator.create_key_file(m_dir, "other.bin");
    EXPECT_NE(readFile("other.bin"), bytes);

    Bytes key(32);
    creator.create_key_file(m_dir, "short.bin", key);
    EXPECT_EQ(readFile("short.bin"), key);
    EXPECT_NE(key, Bytes(32, 0));
}

TEST_F(CKeyFileTest, ExistingPathIsLeftAlone) {
    writeFile("key.bin", Bytes{1, 2, 3});
    const CBlowfish cipher;
    cipher.create_key_file(m_dir, "key.bin");
    EXPECT_EQ(readFile("key.bin"), (Bytes{1, 2, 3}));
    cipher.create_key_file(m_dir, ".");
}

TEST_F(CKeyFileTest, KeyLengthsAndInvalidFiles) {
    Bytes bytes(1024);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    writeFile("full.bin", bytes);
    writeFile("short.bin", Bytes(bytes.begin(), bytes.end() - 1));

    CBlowfish cipher;
    cipher.init_from_file(m_dir, "full.bin", 1024);
    const Bytes keyed = encipher(cipher);
    cipher.init_from_file(m_dir, "short.bin", 56);
    EXPECT_EQ(encipher(cipher), keyed);
    cipher.init_from_file(m_dir, "short.bin", 3);
    EXPECT_NE(encipher(cipher), keyed);

    CBlowfish kept;
    kept.init_from_file(m_dir, "full.bin", 1024);
    CException e = caught([&] { kept.init_from_file(m_dir, "short.bin", 1024); });
    EXPECT_EQ(e.where(), "CBlowfish::init_from_file");
    EXPECT_EQ(e.module(), "security");
    EXPECT_EQ(e.object(), &kept);
    EXPECT_EQ(e.text(),
              "Cannot initialize blowfish cipher from key file '" + path("short.bin") + "'. (Key file is invalid.)");
    EXPECT_EQ(encipher(kept), keyed);

    e = caught([&] { kept.init_from_file(m_dir, "full.bin", 0); });
    EXPECT_EQ(e.text(),
              "Cannot initialize blowfish cipher from file '" + path("full.bin") + "'. (Key cannot be empty.)");

    e = caught([&] { kept.init_from_file(m_dir, "missing.bin", 16); });
    EXPECT_EQ(e.where(), "CBlowfish::init_from_file");
    EXPECT_EQ(e.errorCode(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(e.message().formatted(), "Cannot open blowfish key file '" + path("missing.bin") + "'.");

    // A directory opens read-only but cannot be read.
    e = caught([&] { kept.init_from_file(m_dir, ".", 16); });
    EXPECT_EQ(e.reason().formatted(), "Key file is invalid.");

    // Read-only files serve: the key file is opened for reading only.
    ASSERT_EQ(chmod(path("full.bin").c_str(), 0400), 0);
    kept.init_from_file(m_dir, "full.bin", 1024);
    EXPECT_EQ(encipher(kept), keyed);
}

TEST_F(CKeyFileTest, ShortWriteFailsAndRemovesTheFile) {
    hlx::security_detail::keyFileWrite = shortWriter;
    const CBlowfish cipher;
    CException e = caught([&] { cipher.create_key_file(m_dir, "key.bin"); });
    EXPECT_EQ(e.where(), "CBlowfish::create_key_file");
    EXPECT_EQ(e.module(), "security");
    EXPECT_EQ(e.errorCode(), static_cast<uint32_t>(ENOSPC));
    EXPECT_EQ(e.message().formatted(), "Failed to write to blowfish key file '" + path("key.bin") + "'.");
    EXPECT_NE(access(path("key.bin").c_str(), F_OK), 0);

    // Writes that store only part each time still complete the file.
    hlx::security_detail::keyFileWrite = tricklingWriter;
    cipher.create_key_file(m_dir, "key.bin");
    EXPECT_EQ(readFile("key.bin").size(), 1024u);
}

TEST_F(CKeyFileTest, CreationFailures) {
    const CBlowfish cipher;
    CException e = caught([&] { cipher.create_key_file(m_dir + "/missing", "key.bin"); });
    EXPECT_EQ(e.where(), "CBlowfish::create_key_file");
    EXPECT_EQ(e.errorCode(), static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(e.message().formatted(), "Failed to create blowfish key file '" + m_dir + "/missing/key.bin'.");

    // A dangling link at the path is not followed.
    ASSERT_EQ(symlink(path("target.bin").c_str(), path("link.bin").c_str()), 0);
    e = caught([&] { cipher.create_key_file(m_dir, "link.bin"); });
    EXPECT_EQ(e.message().formatted(), "Failed to create blowfish key file '" + path("link.bin") + "'.");
    EXPECT_NE(access(path("target.bin").c_str(), F_OK), 0);

    std::vector<unsigned char> empty;
    EXPECT_THROW(cipher.create_key_file(m_dir, "empty.bin", empty), CException);
    EXPECT_NE(access(path("empty.bin").c_str(), F_OK), 0);
}
