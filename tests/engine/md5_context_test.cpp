// The engine context against libcrypto: a message given in pieces of any size, with a digest
// taken after every piece, and its blocks through a compression of the caller's.
#include "md5/md5_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/oracle.hpp"

namespace {

using zevadavo5::MD5_BLOCK_BYTES;
using zevadavo5::md5_context;
using zevadavo5::MD5_DIGEST_BYTES;

std::string finish(const md5_context& context) {
    unsigned char digest[MD5_DIGEST_BYTES];
    zevadavo5::md5_context_finish(context, digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string message_of(std::size_t n) {
    std::string message(n, '\0');
    for (std::size_t i = 0; i < n; ++i) message[i] = static_cast<char>(i * 131 + 5);
    return message;
}

// Pieces whose sizes run through the cycle, empty ones and ones around the block size included;
// the digest after each piece is libcrypto's of all given so far, and the context goes on.
TEST(Md5Context, EveryCuttingMatchesOracle) {
    const std::vector<std::vector<std::size_t>> cycles = {
        {1}, {0, 3}, {55}, {56}, {63}, {64}, {65}, {1, 62, 1}, {127, 0, 129}, {7, 57, 200}};
    const std::string message = message_of(700);
    for (const auto& cycle : cycles) {
        md5_context context;
        zevadavo5::md5_context_start(context);
        std::size_t at = 0;
        for (std::size_t i = 0; at < message.size(); ++i) {
            const std::size_t n = std::min(cycle[i % cycle.size()], message.size() - at);
            zevadavo5::md5_context_absorb(
                context, reinterpret_cast<const unsigned char*>(message.data()) + at, n);
            at += n;
            ASSERT_EQ(oracle::hex(finish(context)), oracle::hex(oracle::md5(message.substr(0, at))))
                << "after " << at << " bytes, first piece size " << cycle[0];
        }
        EXPECT_EQ(context.length, message.size());
    }
}

TEST(Md5Context, StartsAnewAndCopiesAsBytes) {
    md5_context context;
    zevadavo5::md5_context_start(context);
    EXPECT_EQ(finish(context), oracle::md5(""));
    zevadavo5::md5_context_absorb(context, reinterpret_cast<const unsigned char*>("abc"), 3);
    md5_context copy = context;
    zevadavo5::md5_context_absorb(copy, reinterpret_cast<const unsigned char*>("def"), 3);
    EXPECT_EQ(finish(context), oracle::md5("abc"));
    EXPECT_EQ(finish(copy), oracle::md5("abcdef"));
    zevadavo5::md5_context_start(context);
    EXPECT_EQ(finish(context), oracle::md5(""));
}

// Every whole block goes to the caller's compression once, in order, read where it lies: the
// completed open block from the context, the rest from the piece; the tail stays open.
TEST(Md5Context, WholeBlocksThroughAnotherCompression) {
    const std::string message = message_of(1000);
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    md5_context context;
    zevadavo5::md5_context_start(context);
    std::string seen;
    const auto absorb = [&](std::uint32_t* state, const unsigned char* blocks, std::size_t count) {
        const bool in_context = blocks == context.open_block;
        const bool in_piece = blocks >= bytes && blocks + count * MD5_BLOCK_BYTES <= bytes + 1000;
        ASSERT_TRUE(count == 0 || in_context || in_piece);
        seen.append(reinterpret_cast<const char*>(blocks), count * MD5_BLOCK_BYTES);
        zevadavo5::md5_absorb(state, blocks, count);
    };
    for (std::size_t at = 0, n = 1; at < message.size(); at += n, n = n * 3 % 197 + 1)
        zevadavo5::md5_context_absorb_through(context, bytes + at, std::min(n, message.size() - at),
                                              absorb);
    EXPECT_EQ(seen, message.substr(0, message.size() / MD5_BLOCK_BYTES * MD5_BLOCK_BYTES));
    EXPECT_EQ(zevadavo5::md5_context_open_bytes(context), message.size() % MD5_BLOCK_BYTES);
    EXPECT_EQ(finish(context), oracle::md5(message));
}

}  // namespace
