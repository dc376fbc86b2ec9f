// Decryption's keystream in lanes against libcrypto: every path this processor has, every key
// length the cipher takes, every count of lanes in the last group, unaligned and in place.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/keystream_lanes.hpp"
#include "cipher/cipher_stream.hpp"

namespace {

using zevadavo5::CIPHER_BLOCK_BYTES;
using zevadavo5::keystream;
using zevadavo5::SEED_AREA_WORDS;

using lanes_path = void (*)(const keystream&, std::uint32_t*, const unsigned char*, std::size_t,
                            unsigned char*, unsigned char*);

// One signature for every implementation, so a single test body can drive them all.
struct path {
    const char* name;
    lanes_path run;
};

// "chosen" goes through the ordinary entry point and may land on the same code as a later entry.
// The others are named directly so that a path the processor has is tested even when it is not the
// one chosen. The processor is asked first because running an unsupported instruction would kill
// the whole test.
std::vector<path> present_paths() {
    using namespace zevadavo5;
    std::vector<path> paths = {
        {"chosen", decrypt_lanes},
        {"portable", decrypt_lanes_portable},
    };
#ifdef ZEVADAVO5_X86
    if (__builtin_cpu_supports("sse2")) paths.push_back({"sse2", decrypt_lanes_sse2});
    if (__builtin_cpu_supports("avx2")) paths.push_back({"avx2", decrypt_lanes_avx2});
#endif
    return paths;
}

// A linear congruential generator whose state the caller keeps: successive calls go on with the
// sequence, and a fixed start repeats the same run. The top byte is taken because the low bits of
// such a generator have short periods; the lowest one merely alternates.
std::vector<unsigned char> random_bytes(std::size_t n, std::uint32_t& state) {
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

// MD5 of a 16-byte seed area followed by the key.
std::vector<unsigned char> oracle(const unsigned char* head,
                                  const std::vector<unsigned char>& key) {
    // Reads 16 bytes at head whatever the key's length, so head must point at a full block.
    std::vector<unsigned char> message(head, head + CIPHER_BLOCK_BYTES);
    message.insert(message.end(), key.begin(), key.end());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(message.data(), message.size(), digest, &size, EVP_md5(), nullptr);
    return std::vector<unsigned char>(digest, digest + size);
}

// Prepares the stream from a full 16-byte seed and the key; the used length returned by the layout
// has to be handed on with the block.
void start(keystream& stream, const unsigned char* seed, const std::vector<unsigned char>& key) {
    unsigned char key_block[zevadavo5::KEY_BLOCK_BYTES];
    // An empty vector's data may be null, which memcpy must not be given even for no bytes.
    const char* key_bytes = key.empty() ? "" : reinterpret_cast<const char*>(key.data());
    const std::size_t used = zevadavo5::lay_out_key_block(
        reinterpret_cast<const char*>(seed), CIPHER_BLOCK_BYTES, key_bytes, key.size(), key_block);
    zevadavo5::keystream_start(stream, key_block, used);
}

// Whole chunks decrypted, a partial last chunk's keystream block in pad, nothing else written,
// the seed area left as the last whole chunk; in exact-size buffers at odd offsets, and in place.
TEST(Md5Lanes, AgainstLibcryptoForEveryKeyLengthAndLaneCount) {
    std::uint32_t random = 12;
    for (const path& p : present_paths()) {
        SCOPED_TRACE(p.name);
        // Two groups of the widest path and one more: every count in a last group.
        const std::size_t most_chunks = 2 * 16 + 1;
        for (std::size_t key_length = 0; key_length <= zevadavo5::MAX_KEY_BYTES; ++key_length) {
            const std::vector<unsigned char> key = random_bytes(key_length, random);
            const std::vector<unsigned char> seed = random_bytes(CIPHER_BLOCK_BYTES, random);
            keystream stream;
            start(stream, seed.data(), key);
            for (std::size_t chunks = 1; chunks <= most_chunks; ++chunks) {
                // At most 15 bytes are cut off, so the length is never zero. Key length 5 with 3
                // chunks gives 48 - 5 = 43 bytes: 2 whole chunks and a tail of 11. Key lengths
                // that are multiples of 16 give no tail.
                const std::size_t length = CIPHER_BLOCK_BYTES * chunks - key_length % 16;
                const std::size_t whole = length / CIPHER_BLOCK_BYTES;
                // Runs from 1 to 7; the separate output starts 2 bytes further on, so input and
                // output are misaligned differently.
                const std::size_t offset = 1 + (key_length + chunks) % 7;
                std::vector<unsigned char> in_buffer(offset + length);
                const std::vector<unsigned char> text = random_bytes(length, random);
                std::memcpy(in_buffer.data() + offset, text.data(), length);
                std::vector<unsigned char> expected(text);
                std::vector<unsigned char> pad_expected;
                // Each keystream block is the digest of the previous cyphertext chunk and the key,
                // with the seed standing before the first chunk. The chunks come from text, which
                // stays intact when the in-place run overwrites its buffer.
                for (std::size_t j = 0; j * CIPHER_BLOCK_BYTES < length; ++j) {
                    const auto ks = oracle(
                        j == 0 ? seed.data() : text.data() + CIPHER_BLOCK_BYTES * (j - 1), key);
                    if (j < whole) {
                        for (std::size_t b = 0; b < CIPHER_BLOCK_BYTES; ++b)
                            expected[CIPHER_BLOCK_BYTES * j + b] ^= ks[b];
                    } else {
                        // The tail of expected stays as the input bytes, since the path hands over
                        // this block instead of applying it.
                        pad_expected = ks;
                    }
                }
                // With a single partial chunk there is no whole one, and the seed area must still
                // hold the seed.
                const unsigned char* last_whole =
                    whole > 0 ? text.data() + CIPHER_BLOCK_BYTES * (whole - 1) : seed.data();
                // The separate run comes first because the in-place run destroys the input buffer.
                for (const bool in_place : {false, true}) {
                    SCOPED_TRACE("key " + std::to_string(key_length) + ", chunks " +
                                 std::to_string(chunks) + (in_place ? ", in place" : ""));
                    std::vector<unsigned char> out_buffer(offset + 2 + length, 0xa5);
                    unsigned char* in = in_buffer.data() + offset;
                    unsigned char* out = in_place ? in : out_buffer.data() + offset + 2;
                    if (in_place) std::memcpy(in, text.data(), length);
                    // The path must leave the tail alone, so the tail is filled with the input's
                    // bytes beforehand; comparing the full length then also catches a write there.
                    std::memcpy(out + CIPHER_BLOCK_BYTES * whole,
                                text.data() + CIPHER_BLOCK_BYTES * whole,
                                length - CIPHER_BLOCK_BYTES * whole);
                    std::uint32_t seed_area[SEED_AREA_WORDS];
                    std::memcpy(seed_area, seed.data(), CIPHER_BLOCK_BYTES);
                    unsigned char pad[CIPHER_BLOCK_BYTES] = {};
                    p.run(stream, seed_area, in, length, out, pad);
                    ASSERT_EQ(std::vector<unsigned char>(out, out + length), expected);
                    // Without a partial chunk the pad's content is not checked.
                    if (!pad_expected.empty()) {
                        ASSERT_EQ(std::vector<unsigned char>(pad, pad + CIPHER_BLOCK_BYTES),
                                  pad_expected);
                    }
                    ASSERT_EQ(std::memcmp(seed_area, last_whole, CIPHER_BLOCK_BYTES), 0);
                }
            }
        }
    }
}

// The resumable stream, fed in pieces of every size up to two groups of the widest path, gives
// what one piece gives, in place.
TEST(Md5Lanes, PiecesOfAStreamAgreeWithOnePiece) {
    std::uint32_t random = 5;
    const std::vector<unsigned char> key = random_bytes(21, random);
    const std::vector<unsigned char> seed = random_bytes(CIPHER_BLOCK_BYTES, random);
    unsigned char key_block[zevadavo5::KEY_BLOCK_BYTES];
    // Only 7 of the 16 seed bytes are passed, so this also covers a seed shorter than a block.
    const std::size_t used = zevadavo5::lay_out_key_block(
        reinterpret_cast<const char*>(seed.data()), 7, reinterpret_cast<const char*>(key.data()),
        key.size(), key_block);
    const std::vector<unsigned char> text = random_bytes(1000, random);
    std::vector<unsigned char> whole(text.size());
    zevadavo5::decrypt_stream(reinterpret_cast<const char*>(text.data()), text.size(), key_block,
                              used, whole.data());
    // Sizes that are not multiples of 16 stop inside a chunk, and the stream must carry the rest
    // of that keystream block over. Pieces of 7 end at 7, 14 and 21, so the third one finishes the
    // first chunk and begins the second.
    for (std::size_t piece = 1; piece <= 2 * 16 * CIPHER_BLOCK_BYTES + 1; ++piece) {
        zevadavo5::cipher_stream stream;
        // A stream advances with each piece, so every piece size needs a freshly started one.
        zevadavo5::cipher_start(stream, key_block, used);
        std::vector<unsigned char> buffer(text);
        for (std::size_t at = 0; at < buffer.size(); at += piece) {
            const std::size_t n = std::min(piece, buffer.size() - at);
            // Decryption chains on the cyphertext, which is the input here. Because output
            // overwrites it in place, the stream has to keep those bytes for the next chunk's seed
            // before they are gone.
            zevadavo5::cipher_run(stream, buffer.data() + at, n, buffer.data() + at,
                                  zevadavo5::feedback::input);
        }
        ASSERT_EQ(buffer, whole) << "pieces of " << piece;
    }
}

}  // namespace
