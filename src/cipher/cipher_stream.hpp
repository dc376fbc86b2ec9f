// The cipher streams: MD5 of the key block as keystream, with cyphertext fed back into it. A
// stream can be fed in pieces of any size; fed all at once it is md5.crypt's or md5.decrypt's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bytes/le32.hpp"
#include "cipher/key_block.hpp"
#include "cipher/keystream.hpp"
#include "cipher/keystream_lanes.hpp"

namespace zevadavo5 {
namespace {

enum class feedback { output, input };

// Up to three chunks, the serial path is quicker than setting up the lanes for decryption.
constexpr std::size_t SERIAL_MAX_DECRYPT_BYTES = 3 * CIPHER_CHUNK_BYTES;

struct cipher_stream {
    keystream source;
    // The seed area of the next keystream chunk: the last whole chunk of cyphertext.
    std::uint32_t seed_area[SEED_AREA_WORDS];
    // A chunk begun by an earlier piece: its keystream chunk, its cyphertext so far, and how
    // many of its bytes are done (0 when no chunk is open).
    unsigned char keystream_chunk[CIPHER_CHUNK_BYTES];
    unsigned char chunk[CIPHER_CHUNK_BYTES];
    std::size_t chunk_bytes;
};

inline void cipher_start(cipher_stream& stream, const unsigned char* key_block,
                         std::size_t key_block_length) {
    keystream_start(stream.source, key_block, key_block_length);
    for (std::size_t i = 0; i < SEED_AREA_WORDS; ++i)
        stream.seed_area[i] = stream.source.blocks[0][i];
    stream.chunk_bytes = 0;
}

// Bytes of an open chunk, up to its end or the end of the input; returns how many. The chunk's
// cyphertext becomes the seed area once it is whole.
inline std::size_t cipher_run_open_chunk(cipher_stream& stream, const unsigned char* in,
                                         std::size_t length, unsigned char* out,
                                         feedback fed_back) {
    std::size_t n = CIPHER_CHUNK_BYTES - stream.chunk_bytes;
    if (n > length) n = length;
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t offset = stream.chunk_bytes + j;
        const unsigned char in_byte = in[j];
        out[j] = static_cast<unsigned char>(in_byte ^ stream.keystream_chunk[offset]);
        stream.chunk[offset] = fed_back == feedback::output ? out[j] : in_byte;
    }
    stream.chunk_bytes += n;
    if (stream.chunk_bytes == CIPHER_CHUNK_BYTES) {
        for (std::size_t i = 0; i < SEED_AREA_WORDS; ++i)
            stream.seed_area[i] = load_le32(stream.chunk + 4 * i);
        stream.chunk_bytes = 0;
    }
    return n;
}

// The serial path, with no chunk open: whole chunks combined word by word, their cyphertext kept
// in registers as the next seed area; a short last chunk stays open for the next piece.
inline void cipher_run_serial(cipher_stream& stream, const unsigned char* in, std::size_t length,
                              unsigned char* out, feedback fed_back) {
    std::uint32_t seed_area[SEED_AREA_WORDS];
    for (std::size_t i = 0; i < SEED_AREA_WORDS; ++i) seed_area[i] = stream.seed_area[i];
    std::uint32_t words[SEED_AREA_WORDS];
    for (; length >= CIPHER_CHUNK_BYTES; length -= CIPHER_CHUNK_BYTES) {
        keystream_next(stream.source, seed_area, words);
        for (std::size_t i = 0; i < SEED_AREA_WORDS; ++i) {
            const std::uint32_t in_word = load_le32(in + 4 * i);
            words[i] ^= in_word;
            store_le32(out + 4 * i, words[i]);
            seed_area[i] = fed_back == feedback::output ? words[i] : in_word;
        }
        in += CIPHER_CHUNK_BYTES;
        out += CIPHER_CHUNK_BYTES;
    }
    for (std::size_t i = 0; i < SEED_AREA_WORDS; ++i) stream.seed_area[i] = seed_area[i];
    if (length > 0) {
        keystream_next(stream.source, seed_area, words);
        md5_store_state(words, stream.keystream_chunk);
        cipher_run_open_chunk(stream, in, length, out, fed_back);
    }
}

// Writes as many output bytes as there are input bytes; in and out may be the same area.
inline void cipher_run(cipher_stream& stream, const unsigned char* in, std::size_t length,
                       unsigned char* out, feedback fed_back) {
    if (stream.chunk_bytes > 0) {
        const std::size_t n = cipher_run_open_chunk(stream, in, length, out, fed_back);
        in += n;
        out += n;
        length -= n;
    }
    if (fed_back == feedback::input && length > SERIAL_MAX_DECRYPT_BYTES) {
        // Decryption's keystream chunks do not wait for each other: they run in lanes, and the
        // serial path takes what the lanes leave.
        const std::size_t chunks = length / CIPHER_CHUNK_BYTES;
        const std::size_t done =
            CIPHER_CHUNK_BYTES * decrypt_lanes(lane_path_chosen(chunks), stream.source,
                                               stream.seed_area, in, chunks, out);
        in += done;
        out += done;
        length -= done;
    }
    cipher_run_serial(stream, in, length, out, fed_back);
}

// The whole input in one piece.
inline void run_stream(const char* input, std::size_t length, const unsigned char* key_block,
                       std::size_t key_block_length, unsigned char* out, feedback fed_back) {
    if (length == 0) return;
    cipher_stream stream;
    cipher_start(stream, key_block, key_block_length);
    cipher_run(stream, reinterpret_cast<const unsigned char*>(input), length, out, fed_back);
}

inline void encrypt_stream(const char* message, std::size_t length, const unsigned char* key_block,
                           std::size_t key_block_length, unsigned char* out) {
    run_stream(message, length, key_block, key_block_length, out, feedback::output);
}

inline void decrypt_stream(const char* body, std::size_t length, const unsigned char* key_block,
                           std::size_t key_block_length, unsigned char* out) {
    run_stream(body, length, key_block, key_block_length, out, feedback::input);
}

}  // namespace
}  // namespace zevadavo5
