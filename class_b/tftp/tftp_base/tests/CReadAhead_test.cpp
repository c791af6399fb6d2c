#include "test_support/hlx_test.h"
#include "tftp_base/CReadAhead.h"

#include <atomic>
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

// Reads the whole file in blocks through the reader; the bytes it gave.
std::string readAll(CReadAhead& reader, size_t blksize) {
    std::string got;
    std::vector<char> buffer(blksize);
    for (int64_t offset = 0;; offset += static_cast<int64_t>(blksize)) {
        const int64_t n = reader.read(buffer.data(), blksize, offset);
        if (n < 0)
            return "error";
        got.append(buffer.data(), static_cast<size_t>(n));
        if (static_cast<size_t>(n) < blksize)
            return got;
    }
}

// A download alone reads up to 16 KiB at a time; a thousand at once hold a few blocks each.
TEST(ReadAheadChunk, HoldsWholeBlocksWithinItsShareOfTheBudget) {
    hlx::test::CTempDir temp;
    const std::string text = pattern(64 * 1024 + 77);
    const std::string path = temp.write("f.bin", text);
    struct {
        size_t blksize;
        int64_t open;
        size_t chunk;
    } const cases[] = {
        {512, 1, CReadAhead::kChunk},
        {1468, 1, 11 * 1468},
        {8, 1, CReadAhead::kChunk},
        {8192, 1, CReadAhead::kChunk},
        {512, 1000, CReadAhead::kBlocks * 512},
        {1468, 1000, CReadAhead::kBlocks * 1468},
        {8, 1000, CReadAhead::kMinChunk},
        {8192, 1000, CReadAhead::kChunk},
        // 1 MiB among 100 downloads: 20 blocks of 512 round down to 16.
        {512, 100, 16 * 512},
        // Too large to share a call with a neighbour: read directly, no chunk held.
        {8193, 1, 0},
        {65464, 1000, 0},
    };
    for (const auto& c : cases) {
        CFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        const std::atomic<int64_t> open{c.open};
        CReadAhead reader(file, &open);
        EXPECT_EQ(readAll(reader, c.blksize), text) << c.blksize << " of " << c.open;
        EXPECT_EQ(reader.chunkSize(), c.chunk) << c.blksize << " of " << c.open;
    }
}

TEST(ReadAheadChunk, ShrinksAtTheNextRefillWhenMoreDownloadsOpen) {
    hlx::test::CTempDir temp;
    const std::string text = pattern(256 * 1024);
    const std::string path = temp.write("f.bin", text);
    CFileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::atomic<int64_t> open{1};
    CReadAhead reader(file, &open);
    std::vector<char> buffer(512);
    int64_t offset = 0;
    // Starts small and doubles at each refill while it is alone.
    EXPECT_EQ(reader.read(buffer.data(), 512, offset), 512);
    EXPECT_EQ(reader.chunkSize(), CReadAhead::kBlocks * 512);
    for (; offset < 64 * 1024; offset += 512)
        ASSERT_EQ(reader.read(buffer.data(), 512, offset), 512);
    EXPECT_EQ(reader.chunkSize(), CReadAhead::kChunk);
    open = 1000;
    for (; offset < 128 * 1024; offset += 512) {
        ASSERT_EQ(reader.read(buffer.data(), 512, offset), 512);
        ASSERT_EQ(std::string(buffer.data(), 512), text.substr(static_cast<size_t>(offset), 512));
    }
    EXPECT_EQ(reader.chunkSize(), CReadAhead::kBlocks * 512);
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
