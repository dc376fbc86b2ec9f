// The digest engine against the known answers (RFC 1321's suite) and against libcrypto as an
// independent oracle.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "md5/md5.hpp"
#include "support/known_answers.hpp"
#include "support/oracle.hpp"

namespace {

using zevadavo5::md5_digest;
using zevadavo5::MD5_DIGEST_BYTES;

std::string hex(const unsigned char* bytes, std::size_t n) {
    return oracle::hex(std::string(reinterpret_cast<const char*>(bytes), n));
}

std::string ours(const unsigned char* message, std::size_t length) {
    unsigned char digest[MD5_DIGEST_BYTES];
    md5_digest(message, length, digest);
    return hex(digest, sizeof digest);
}

std::string oracle_hex(const unsigned char* message, std::size_t length) {
    return oracle::hex(oracle::md5(message, length));
}

// RFC 1321's test suite and the million "a".
TEST(Md5Digest, KnownAnswers) {
    for (const auto& c : support::known_answers("MD5")) {
        const std::string& message = c.at("Input");
        EXPECT_EQ(ours(reinterpret_cast<const unsigned char*>(message.data()), message.size()),
                  oracle::hex(c.at("Output")))
            << '"' << message.substr(0, 80) << '"' << " (" << message.size() << " bytes)";
    }
}

TEST(Md5Digest, EmptyMessageIsNotRead) {
    EXPECT_EQ(ours(nullptr, 0), oracle::hex(oracle::md5("")));
}

// Every length across many block edges, with mixed bytes, all zeros and all 0xff.
TEST(Md5Digest, EveryLengthMatchesOracle) {
    constexpr std::size_t max_length = 1100;
    std::vector<unsigned char> mixed(max_length);
    for (std::size_t i = 0; i < max_length; ++i)
        mixed[i] = static_cast<unsigned char>(i * 167 + 13);
    std::vector<unsigned char> zeros(max_length, 0x00);
    std::vector<unsigned char> ones(max_length, 0xff);
    for (const std::vector<unsigned char>* message : {&mixed, &zeros, &ones}) {
        for (std::size_t length = 0; length <= max_length; ++length) {
            ASSERT_EQ(ours(message->data(), length), oracle_hex(message->data(), length))
                << "length " << length << ", first byte " << int{(*message)[0]};
        }
    }
}

TEST(Md5Digest, UnalignedPointers) {
    std::vector<unsigned char> storage(300 + 8);
    for (std::size_t i = 0; i < storage.size(); ++i)
        storage[i] = static_cast<unsigned char>(i ^ 0x5a);
    for (std::size_t shift = 0; shift < 8; ++shift) {
        const unsigned char* message = storage.data() + shift;
        const std::string expected = oracle_hex(message, 300);
        alignas(16) unsigned char digest_area[MD5_DIGEST_BYTES + 8] = {};
        md5_digest(message, 300, digest_area + shift);
        EXPECT_EQ(hex(digest_area + shift, MD5_DIGEST_BYTES), expected) << "shift " << shift;
    }
}

// A message that ends where an inaccessible page begins: a read past its end faults.
TEST(Md5Digest, ReadsNothingPastTheMessage) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* mapping =
        mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapping);
    for (std::size_t i = 0; i < page; ++i) bytes[i] = static_cast<unsigned char>(i * 31);
    ASSERT_EQ(mprotect(bytes + page, page, PROT_NONE), 0);
    for (std::size_t length = 0; length <= page; length += (length < 200 ? 1 : 61)) {
        const unsigned char* message = bytes + page - length;
        ASSERT_EQ(ours(message, length), oracle_hex(message, length)) << "length " << length;
    }
    munmap(mapping, 2 * page);
}

// Only the 16 digest bytes are written.
TEST(Md5Digest, WritesOnlyTheDigest) {
    unsigned char area[MD5_DIGEST_BYTES + 32];
    std::memset(area, 0xcc, sizeof area);
    md5_digest(reinterpret_cast<const unsigned char*>("abc"), 3, area + 16);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(area[i], 0xcc);
    for (std::size_t i = 32; i < sizeof area; ++i) EXPECT_EQ(area[i], 0xcc);
    EXPECT_EQ(hex(area + 16, MD5_DIGEST_BYTES), oracle::hex(oracle::md5("abc")));
}

// The blocks that end a message, and the bit count in words 14 and 15 of the last, for tails
// that leave room for the count in their block and tails that do not.
TEST(Md5FinalBlocks, BitCountWords) {
    // Lengths are 64-bit here as in the context: a 32-bit size_t holds only the first five.
    const struct {
        std::uint64_t length;
        int blocks;
        std::uint32_t low;
        std::uint32_t high;
    } cases[] = {
        {55, 1, 440, 0},
        {56, 2, 448, 0},
        {536870911, 2, 0xfffffff8, 0},
        {536870912, 1, 0, 1},
        {2147483647, 2, 0xfffffff8, 3},
        {std::uint64_t{1} << 32, 1, 0, 8},
        {(std::uint64_t{1} << 61) - 1, 2, 0xfffffff8, 0xffffffff},
    };
    const unsigned char tail[64] = {};
    for (const auto& c : cases) {
        std::uint32_t blocks[2][16];
        const auto tail_length = static_cast<std::size_t>(c.length % 64);
        const int count = zevadavo5::md5_final_blocks(blocks, tail, tail_length, c.length);
        ASSERT_EQ(count, c.blocks) << c.length;
        EXPECT_EQ(blocks[count - 1][14], c.low) << c.length;
        EXPECT_EQ(blocks[count - 1][15], c.high) << c.length;
    }
}

// A zero-filled private mapping costs no memory until written. A 32-bit size_t cannot hold the
// length: skipped there (the bit count's words beyond 32 bits are BitCountWords's).
TEST(Md5Digest, MessageLongerThanFourGiB) {
    constexpr std::uint64_t wanted = (std::uint64_t{1} << 32) + 77;
    if constexpr (wanted > std::numeric_limits<std::size_t>::max()) {
        GTEST_SKIP() << "a " << 8 * sizeof(std::size_t)
                     << "-bit size_t holds no length beyond 4 GiB";
    } else {
        const auto length = static_cast<std::size_t>(wanted);
        void* mapping =
            mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(mapping, MAP_FAILED);
        const auto* message = static_cast<const unsigned char*>(mapping);
        EXPECT_EQ(ours(message, length), oracle_hex(message, length));
        munmap(mapping, length);
    }
}

}  // namespace
