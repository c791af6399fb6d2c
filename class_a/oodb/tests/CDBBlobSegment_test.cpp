/*
 * Drives a growable byte buffer through its string and raw-byte assigns, its growth, and the
 * joining of several buffers. Length, capacity and the usable part of the capacity are checked
 * side by side, because writers trust room() and end() to say where and how much they may write.
 */
#include "oodb/CDBBlobSegment.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(CDBBlobSegment, AssignStringKeepsItWholeWithItsZeroByte) {
    CDBBlobSegment segment(7);
    EXPECT_EQ(segment.kind(), 7);
    EXPECT_EQ(segment.capacity(), 1024u);
    EXPECT_TRUE(segment.empty());

    segment.assign(std::string("hello"));
    // Assigning a std::string stores its closing zero as well, so five letters give length 6; the
    // pointer-and-length form below adds none.
    EXPECT_EQ(segment.length(), 6u);
    EXPECT_EQ(segment.at(5), '\0');
    EXPECT_STREQ(segment.data(), "hello");

    // With the added zero, 65535 letters make 65536 bytes, one more than 16 bits can count.
    for (const size_t size : {size_t(65535), size_t(70000)}) {
        const std::string big(size, 'x');
        segment.assign(big);
        ASSERT_EQ(segment.length(), size + 1);
        EXPECT_EQ(segment.at(size), '\0');
        EXPECT_EQ(std::string(segment.data(), size), big);
    }
    segment.assign("ab", 2);
    EXPECT_EQ(std::string(segment.data(), segment.length()), "ab");
}

TEST(CDBBlobSegment, GrowthAndReserve) {
    CDBBlobSegment segment(1);
    EXPECT_EQ(segment.usableCapacity(), 992u);
    const std::vector<char> bytes(1500, 'b');
    segment.append(bytes.data(), bytes.size());
    EXPECT_EQ(segment.length(), 1500u);
    // 1500 bytes exceed the usable 992, so capacity doubles to 2048; 32 bytes stay reserved,
    // leaving 2016 - 1500 = 516 of room.
    EXPECT_EQ(segment.capacity(), 2048u);
    EXPECT_EQ(segment.usableCapacity(), 2016u);
    EXPECT_EQ(segment.room(), 516u);

    // A writer fills the room at end(), then counts what it wrote.
    std::memset(segment.end(), 'c', segment.room());
    // advance() returns the length from before the step.
    EXPECT_EQ(segment.advance(516), 1500u);
    EXPECT_EQ(segment.length(), 2016u);
    EXPECT_EQ(segment.room(), 0u);
    segment.put('d');
    segment.put('e');
    EXPECT_EQ(segment.at(2017), 'e');
    // A length of 2040 lies past the usable 2016, and room() must then stay 0 rather than wrap
    // below zero.
    segment.setLength(2040);
    EXPECT_EQ(segment.room(), 0u);
    EXPECT_EQ(segment.end(), segment.data() + 2040);

    const CDBBlobSegment copy(segment);
    EXPECT_EQ(copy.kind(), 1);
    EXPECT_EQ(copy.capacity(), 2048u);
    EXPECT_EQ(copy.usableCapacity(), 2016u);
    EXPECT_EQ(std::memcmp(copy.data(), segment.data(), 2040), 0);

    segment.clear();
    EXPECT_EQ(segment.length(), 0u);
    EXPECT_EQ(segment.capacity(), 2048u);
    EXPECT_EQ(segment.data()[2047], '\0');
    EXPECT_EQ(segment.data()[0], '\0');
    EXPECT_EQ(CDBBlobSegment::sizeLimit(), 4096u);
}

TEST(CDBBlobSegment, AppendingSegments) {
    std::vector<CDBBlobSegment> parts;
    for (const char* text : {"one", "two", "three"}) {
        parts.emplace_back(2);
        parts.back().append(text, std::strlen(text));
    }
    parts.emplace_back(2);
    parts.back().assign(std::string(3000, 'z'));

    CDBBlobSegment whole(2);
    whole.put('>');
    whole.reserveFor(parts);
    // One byte plus parts of 3, 3, 5 and 3001 need 3013, so one reservation reaches 4096 and the
    // appends leave it there.
    EXPECT_EQ(whole.capacity(), 4096u);
    for (const CDBBlobSegment& part : parts)
        whole.append(part);
    EXPECT_EQ(whole.capacity(), 4096u);
    EXPECT_EQ(whole.length(), 1u + 3 + 3 + 5 + 3001);
    EXPECT_EQ(std::string(whole.data(), 12), ">onetwothree");
}
