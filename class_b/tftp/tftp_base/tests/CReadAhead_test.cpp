#include "test_support/hlx_test.h"
#include "tftp_base/CReadAhead.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class ReadAhead : public ::testing::Test {
protected:
    std::string open(const std::string& content) {
        const std::string path = temp.write("f.bin", content);
        file.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        return path;
    }

    // What the reader gives for the range, as text; "error" when it failed.
    std::string read(int64_t offset, size_t length) {
        std::vector<char> buffer(length + 1, '#');
        const int64_t got = reader.read(buffer.data(), length, offset);
        EXPECT_EQ(buffer[length], '#');
        return got < 0 ? "error" : std::string(buffer.data(), static_cast<size_t>(got));
    }

    hlx::test::CTempDir temp;
    CFileHandle file;
    CReadAhead reader{file};
};

std::string pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i * 7 + i / 251);
    return text;
}

TEST_F(ReadAhead, GivesTheFilesBytesForEveryRange) {
    constexpr size_t kChunk = CReadAhead::kChunk;
    const std::string text = pattern(2 * kChunk + 1001);
    open(text);
    struct {
        int64_t offset;
        size_t length;
    } const cases[] = {
        {0, 512},                 // fills the chunk
        {512, 512},               // from the chunk
        {0, 512},                 // a repeated block
        {kChunk - 100, 512},      // crosses the chunk's end
        {100, 1468},              // behind the chunk
        {2 * kChunk, 1468},       // the short last block
        {2 * kChunk + 1001, 512}, // at the end
        {9 * kChunk, 512},        // beyond it
        {3, kChunk},              // too large for the chunk
        {5, 0},
    };
    for (const auto& c : cases) {
        const size_t from = std::min(text.size(), static_cast<size_t>(c.offset));
        EXPECT_EQ(read(c.offset, c.length), text.substr(from, c.length)) << c.offset << "+" << c.length;
    }
    // A whole download in blocks, as the engine asks for them.
    for (size_t blksize : {8u, 512u, 1468u, 8192u}) {
        std::string got;
        for (int64_t offset = 0;; offset += static_cast<int64_t>(blksize)) {
            const std::string block = read(offset, blksize);
            got += block;
            if (block.size() < blksize)
                break;
        }
        EXPECT_EQ(got, text) << blksize;
    }
}

// A thousand transfers at once hold a thousand chunks: each holds a few blocks of its own size.
TEST(ReadAheadChunk, HoldsAFewBlocksOfTheTransfersSize) {
    hlx::test::CTempDir temp;
    const std::string text = pattern(64 * 1024 + 77);
    const std::string path = temp.write("f.bin", text);
    struct {
        size_t blksize;
        size_t chunk;
    } const cases[] = {
        {512, CReadAhead::kBlocks * 512},
        {1468, CReadAhead::kBlocks * 1468},
        {8, CReadAhead::kMinChunk},
        {4096, CReadAhead::kChunk},
        {8192, CReadAhead::kChunk},
        // Too large to share a call with a neighbour: read directly, no chunk held.
        {8193, 0},
        {65464, 0},
    };
    for (const auto& c : cases) {
        CFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        CReadAhead reader(file);
        std::string got;
        std::vector<char> buffer(c.blksize);
        for (int64_t offset = 0;; offset += static_cast<int64_t>(c.blksize)) {
            const int64_t n = reader.read(buffer.data(), c.blksize, offset);
            ASSERT_GE(n, 0) << c.blksize;
            got.append(buffer.data(), static_cast<size_t>(n));
            if (static_cast<size_t>(n) < c.blksize)
                break;
        }
        EXPECT_EQ(got, text) << c.blksize;
        EXPECT_EQ(reader.chunkSize(), c.chunk) << c.blksize;
        EXPECT_LE(reader.chunkSize(), CReadAhead::kChunk);
    }
}

TEST_F(ReadAhead, AFileThatGrewIsReadOnPastItsOldEnd) {
    const std::string path = open(std::string(1000, 'a'));
    EXPECT_EQ(read(512, 512), std::string(488, 'a'));
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(1000, 'b');
    EXPECT_EQ(read(512, 512), std::string(488, 'a') + std::string(24, 'b'));
    EXPECT_EQ(read(1024, 512), std::string(512, 'b'));
}

TEST_F(ReadAhead, AFailedReadIsReportedAndNotKept) {
    file.reset(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<char> buffer(512);
    EXPECT_EQ(reader.read(buffer.data(), buffer.size(), 0), -EISDIR);
    EXPECT_EQ(reader.read(buffer.data(), buffer.size(), 0), -EISDIR);
}

} // namespace
