// Decryption's keystream in lanes against libcrypto: every path of the table that this processor
// has, every key length the cipher takes, every count of lanes in the last group, unaligned and
// in place; and the resumable stream, which takes the chosen path, fed in pieces.
#include "cipher/keystream_lanes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/cipher_stream.hpp"
#include "md5/lane_paths.hpp"
#include "support/byte_generator.hpp"
#include "support/oracle.hpp"
#include "support/present_paths.hpp"

namespace {

using zevadavo5::CIPHER_CHUNK_BYTES;
using zevadavo5::keystream;
using zevadavo5::lane_path;
using zevadavo5::SEED_AREA_WORDS;

// Word k of a 16-byte seed area, as the cipher holds it: little-endian on every host.
std::uint32_t word(const std::string& area, std::size_t k) {
    return zevadavo5::load_le32(reinterpret_cast<const unsigned char*>(area.data()) + 4 * k);
}

void start(keystream& source, const std::string& seed, const std::string& key) {
    unsigned char key_block[zevadavo5::KEY_BLOCK_BYTES];
    const std::size_t key_block_length =
        zevadavo5::lay_out_key_block(seed.data(), seed.size(), key.data(), key.size(), key_block);
    zevadavo5::keystream_start(source, key_block, key_block_length);
}

// Every group of at least two chunks decrypted, a last lone chunk left to the serial path,
// nothing else written, the seed area left as the last decrypted chunk; in exact-size buffers at
// odd offsets, and in place.
template <typename Decrypt>
void expect_decryption(Decrypt decrypt, std::size_t lanes) {
    support::byte_generator random(12);
    // Two groups of the widest path (or of this word type, where it is wider) and one more: every
    // count in a last group.
    const std::size_t most_chunks = 2 * std::max(zevadavo5::lanes_widest(), lanes) + 1;
    for (std::size_t key_length = 0; key_length <= zevadavo5::MAX_KEY_BYTES; ++key_length) {
        const std::string key = random.take(key_length);
        const std::string seed = random.take(CIPHER_CHUNK_BYTES);
        keystream source;
        start(source, seed, key);
        for (std::size_t chunks = 1; chunks <= most_chunks; ++chunks) {
            const std::size_t length = CIPHER_CHUNK_BYTES * chunks;
            const std::size_t offset = 1 + (key_length + chunks) % 7;
            const std::string text = random.take(length);
            const std::size_t expected_done = chunks < 2            ? 0
                                              : chunks % lanes == 1 ? chunks - 1
                                                                    : chunks;
            const std::string decrypted =
                oracle::cipher_body(text, key, seed, false).substr(0, 16 * expected_done);
            const std::string last =
                expected_done > 0 ? text.substr(16 * (expected_done - 1), 16) : seed;
            for (const bool in_place : {false, true}) {
                SCOPED_TRACE("key " + std::to_string(key_length) + ", chunks " +
                             std::to_string(chunks) + (in_place ? ", in place" : ""));
                std::vector<unsigned char> in_buffer(offset + length);
                std::vector<unsigned char> out_buffer(offset + 2 + length, 0xa5);
                unsigned char* in = in_buffer.data() + offset;
                std::memcpy(in, text.data(), length);
                unsigned char* out = in_place ? in : out_buffer.data() + offset + 2;
                std::uint32_t seed_area[SEED_AREA_WORDS];
                for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k) seed_area[k] = word(seed, k);
                const std::size_t done = decrypt(source, seed_area, in, chunks, out);
                ASSERT_EQ(done, expected_done);
                // What is left untouched: the lone chunk in place, the filler otherwise.
                const std::string left = in_place ? text.substr(decrypted.size())
                                                  : std::string(length - decrypted.size(), '\xa5');
                ASSERT_EQ(std::string(reinterpret_cast<char*>(out), length), decrypted + left);
                for (std::size_t k = 0; k < SEED_AREA_WORDS; ++k)
                    ASSERT_EQ(seed_area[k], word(last, k));
            }
        }
    }
}

// A test a path, so that ctest runs them side by side.
class KeystreamLanesOnPath : public testing::TestWithParam<lane_path> {};

TEST_P(KeystreamLanesOnPath, AgainstLibcryptoForEveryKeyLengthAndLaneCount) {
    const lane_path path = GetParam();
    expect_decryption(
        [path](const keystream& source, std::uint32_t* seed_area, const unsigned char* in,
               std::size_t chunks, unsigned char* out) {
            return zevadavo5::decrypt_lanes(path, source, seed_area, in, chunks, out);
        },
        zevadavo5::lane_path_lanes(path));
}

INSTANTIATE_TEST_SUITE_P(, KeystreamLanesOnPath, testing::ValuesIn(support::present_paths()),
                         [](const testing::TestParamInfo<lane_path>& info) {
                             return std::string(zevadavo5::lane_path_name(info.param));
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KeystreamLanesOnPath);

#if !defined(ZEVADAVO5_SIMD_PIN) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && \
    __SIZEOF_POINTER__ == 8
// The widest row's word type in code for no particular target: its rows of four lanes a vector
// where the processor lacks AVX-512. Built where no path is pinned, the same in every build, and
// where vector lanes are little-endian words, as the vector rows need, on 64-bit targets (on
// 32-bit ones the compiler spends minutes on this type's lowering to scalar code).
TEST(KeystreamLanes, WidestWordTypeWithoutItsTarget) {
    using namespace zevadavo5;
    typedef lane_pair<lane_pair<u32x16>> widest;
    expect_decryption(decrypt_lanes_kernel::run<widest, u32x16, md5_word_form>, LANE_COUNT<widest>);
}
#endif

// The resumable stream, fed in pieces of every size up to two groups of the widest path, gives
// what one piece gives, in place.
TEST(KeystreamLanes, PiecesOfAStreamAgreeWithOnePiece) {
    support::byte_generator random(5);
    const std::string key = random.take(21);
    const std::string seed = random.take(7);
    unsigned char key_block[zevadavo5::KEY_BLOCK_BYTES];
    const std::size_t key_block_length =
        zevadavo5::lay_out_key_block(seed.data(), seed.size(), key.data(), key.size(), key_block);
    // Two groups of the widest path and more.
    const std::string text = random.take(2 * zevadavo5::lanes_widest() * CIPHER_CHUNK_BYTES + 100);
    const std::string whole = oracle::cipher_body(text, key, seed, false);
    for (std::size_t piece = 1; piece <= 2 * zevadavo5::lanes_widest() * CIPHER_CHUNK_BYTES + 1;
         ++piece) {
        zevadavo5::cipher_stream stream;
        zevadavo5::cipher_start(stream, key_block, key_block_length);
        std::string buffer(text);
        auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
        for (std::size_t at = 0; at < buffer.size(); at += piece) {
            const std::size_t n = std::min(piece, buffer.size() - at);
            zevadavo5::cipher_run(stream, bytes + at, n, bytes + at, zevadavo5::feedback::input);
        }
        ASSERT_EQ(buffer, whole) << "pieces of " << piece;
    }
}

}  // namespace
