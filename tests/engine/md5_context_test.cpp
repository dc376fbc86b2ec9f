// The engine context against libcrypto: a message given in pieces of any size, with a digest
// taken after every piece, and its pieces split into the runs that the lanes absorb.
#include "md5/md5_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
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

// A piece's split, as the lanes take it: every whole block in its runs once, in order, read where
// it lies (the completed open block in the context, the rest in the piece), absorbed between the
// fill and the keep; the tail stays open.
TEST(Md5Context, PiecesSplitIntoRuns) {
    const std::string message = message_of(1000);
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    md5_context context;
    zevadavo5::md5_context_start(context);
    std::string seen;
    for (std::size_t at = 0, n = 1; at < message.size(); at += n, n = n * 3 % 197 + 1) {
        n = std::min(n, message.size() - at);
        const zevadavo5::md5_split split = zevadavo5::md5_context_split(context, bytes + at, n);
        zevadavo5::md5_context_fill(context, split);
        ASSERT_TRUE(split.open.count == 0 || split.open.blocks == context.open_block);
        ASSERT_LE(split.open.count, 1u);
        ASSERT_EQ(split.whole.blocks, bytes + at + split.fill);
        for (const zevadavo5::md5_run& run : {split.open, split.whole}) {
            seen.append(reinterpret_cast<const char*>(run.blocks), run.count * MD5_BLOCK_BYTES);
            zevadavo5::md5_absorb(context.state, run.blocks, run.count);
        }
        zevadavo5::md5_context_keep(context, split);
        ASSERT_EQ(context.length, at + n);
    }
    EXPECT_EQ(seen, message.substr(0, message.size() / MD5_BLOCK_BYTES * MD5_BLOCK_BYTES));
    EXPECT_EQ(zevadavo5::md5_context_open_bytes(context), message.size() % MD5_BLOCK_BYTES);
    EXPECT_EQ(finish(context), oracle::md5(message));
}

}  // namespace
