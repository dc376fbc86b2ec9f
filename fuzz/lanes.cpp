// The kernels of many jobs at once on every lane path of the table that this processor has, each
// held to the serial path and to libcrypto: md5_sums of messages of unequal lengths,
// md5_absorb_many of runs of blocks added to states that go on, and decrypt_lanes with keys of
// every length, in place or apart. Counts go past two groups of the widest row's lanes, so that
// every row fills, refills and ends on a group of every size. Every buffer is a heap block of its
// own that ends where its bytes do, most at odd addresses: AddressSanitizer sees a read or a
// write past any of them.
//
// The input is read front to back; a byte past its end reads as 0.
//   input:    a kernel byte (% 3: 0 sums, 1 absorb, 2 decrypt), a count byte (% MOST_JOBS),
//             a generator seed byte for the bytes of messages, states, keys and texts, then
//   sums:     per message a length (message_length)
//   absorb:   per job a byte of its runs (its first run's blocks in bits 0-1, its second's the
//             rest) and a byte of its state (0: MD5's start, checked with libcrypto too; else
//             made up)
//   decrypt:  the key's length (two bytes, % 257), the seed's (% 17), and a layout byte (bit 0
//             in place, the rest the offsets); the count is of chunks
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cipher/cipher_stream.hpp"
#include "cipher/keystream_lanes.hpp"
#include "fuzz_check.hpp"
#include "md5/lane_paths.hpp"
#include "md5/md5.hpp"
#include "md5/md5_many.hpp"
#include "support/byte_generator.hpp"
#include "support/present_paths.hpp"

namespace {

using fuzz::reader;
using zevadavo5::CIPHER_CHUNK_BYTES;
using zevadavo5::lane_path;
using zevadavo5::MD5_BLOCK_BYTES;
using zevadavo5::MD5_DIGEST_BYTES;
using zevadavo5::MD5_STATE_WORDS;

// Counts of 0 .. two groups of the widest row and one more.
const std::size_t MOST_JOBS = 2 * zevadavo5::lanes_widest() + 2;

// The paths fuzzed, found once: the list of those this processor lacks is said once.
const std::vector<lane_path>& paths() {
    static const std::vector<lane_path> present = support::present_paths();
    return present;
}

// `size` bytes at `offset` into a heap block that ends where they do.
class area {
   public:
    area(std::size_t offset, std::size_t size) : storage_(offset + size), offset_(offset) {}
    unsigned char* data() { return storage_.data() + offset_; }
    std::string text() const {
        return std::string(reinterpret_cast<const char*>(storage_.data() + offset_),
                           storage_.size() - offset_);
    }

   private:
    std::vector<unsigned char> storage_;
    std::size_t offset_;
};

// 1 .. 16: odd and even addresses, a 16-byte aligned one among them.
std::size_t offset_of(std::size_t i) {
    return 1 + i % 16;
}

// A length byte: below 192 the length (every edge of the first three blocks); else 64 times the
// rest and a byte more, up to 4 KiB, a message that holds its lane while the others refill.
std::size_t message_length(reader& in) {
    const unsigned b = in.byte();
    return b < 192 ? b : 64 * (b - 192) + in.byte();
}

// "md5_sums on the avx2 lanes", the start of a failure's text.
std::string on(const char* kernel, lane_path path) {
    return std::string(kernel) + " on the " + zevadavo5::lane_path_name(path) + " lanes";
}

void sums(reader& in, std::size_t count, support::byte_generator& random) {
    // Reserved, so that no area moves once its bytes are taken.
    std::vector<area> texts;
    texts.reserve(count);
    std::vector<zevadavo5::md5_message> messages;
    std::vector<std::string> serial;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = message_length(in);
        texts.emplace_back(offset_of(i + length), length);
        random.fill(texts.back().data(), length);
        messages.push_back({texts.back().data(), length});
        unsigned char digest[MD5_DIGEST_BYTES];
        zevadavo5::md5_digest(messages[i].bytes, length, digest);
        serial.emplace_back(reinterpret_cast<const char*>(digest), MD5_DIGEST_BYTES);
        const std::string theirs = oracle::md5(messages[i].bytes, length);
        if (serial[i] != theirs)
            fuzz::fail("md5_digest of " + std::to_string(length) + " bytes gave " +
                       oracle::hex(serial[i]) + ", libcrypto " + oracle::hex(theirs));
    }
    for (const lane_path path : paths()) {
        area digests(1, MD5_DIGEST_BYTES * count);
        zevadavo5::md5_sums(path, messages.data(), count, digests.data());
        const std::string all = digests.text();
        for (std::size_t i = 0; i < count; ++i) {
            const std::string ours = all.substr(MD5_DIGEST_BYTES * i, MD5_DIGEST_BYTES);
            if (ours != serial[i])
                fuzz::fail(on("md5_sums", path) + ": message " + std::to_string(i) + " of " +
                           std::to_string(count) + ", " + std::to_string(messages[i].length) +
                           " bytes, gave " + oracle::hex(ours) +
                           ", the serial path and libcrypto " + oracle::hex(serial[i]));
        }
    }
}

void absorb(reader& in, std::size_t count, support::byte_generator& random) {
    std::vector<area> runs;
    runs.reserve(2 * count);
    std::vector<std::size_t> blocks;
    std::vector<std::uint32_t> starts(MD5_STATE_WORDS * count);
    std::vector<std::uint32_t> serial(MD5_STATE_WORDS * count);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned r = in.byte();
        const bool from_start = in.byte() == 0;
        std::uint32_t* start = &starts[MD5_STATE_WORDS * i];
        if (from_start)
            zevadavo5::md5_start(start);
        else
            random.fill(start, MD5_STATE_WORDS * sizeof *start);
        std::uint32_t* state = &serial[MD5_STATE_WORDS * i];
        std::copy(start, start + MD5_STATE_WORDS, state);
        std::string message;
        for (const std::size_t n : {std::size_t{r & 3}, std::size_t{r >> 2}}) {
            runs.emplace_back(offset_of(runs.size() + n), MD5_BLOCK_BYTES * n);
            blocks.push_back(n);
            random.fill(runs.back().data(), MD5_BLOCK_BYTES * n);
            zevadavo5::md5_absorb(state, runs.back().data(), n);
            message += runs.back().text();
        }
        if (!from_start) continue;
        std::uint32_t finished[MD5_STATE_WORDS];
        std::copy(state, state + MD5_STATE_WORDS, finished);
        unsigned char digest[MD5_DIGEST_BYTES];
        zevadavo5::md5_finish(finished, nullptr, 0, message.size(), digest);
        const std::string ours(reinterpret_cast<const char*>(digest), MD5_DIGEST_BYTES);
        if (ours != oracle::md5(message))
            fuzz::fail("md5_absorb of " + std::to_string(message.size()) +
                       " bytes, finished, gave " + oracle::hex(ours) + ", libcrypto " +
                       oracle::hex(oracle::md5(message)));
    }
    for (const lane_path path : paths()) {
        std::vector<std::uint32_t> states(starts);
        std::vector<zevadavo5::md5_blocks_job> jobs;
        for (std::size_t i = 0; i < count; ++i)
            jobs.push_back({&states[MD5_STATE_WORDS * i],
                            {{runs[2 * i].data(), blocks[2 * i]},
                             {runs[2 * i + 1].data(), blocks[2 * i + 1]}}});
        zevadavo5::md5_absorb_many(path, jobs.data(), count);
        for (std::size_t i = 0; i < count; ++i)
            if (!std::equal(serial.begin() + MD5_STATE_WORDS * i,
                            serial.begin() + MD5_STATE_WORDS * (i + 1),
                            states.begin() + MD5_STATE_WORDS * i))
                fuzz::fail(on("md5_absorb_many", path) + ": job " + std::to_string(i) + " of " +
                           std::to_string(count) + ", " + std::to_string(blocks[2 * i]) + " and " +
                           std::to_string(blocks[2 * i + 1]) +
                           " blocks, differs from the serial path");
    }
}

// Word k of a 16-byte seed area, as the cipher holds it.
std::uint32_t seed_word(const std::string& area, std::size_t k) {
    return zevadavo5::load_le32(reinterpret_cast<const unsigned char*>(area.data()) + 4 * k);
}

void decrypt(reader& in, std::size_t chunks, support::byte_generator& random) {
    const std::size_t key_length = (in.byte() | in.byte() << 8) % (zevadavo5::MAX_KEY_BYTES + 1);
    const std::size_t seed_length = in.byte() % (zevadavo5::MAX_SEED_BYTES + 1);
    const unsigned layout = in.byte();
    const bool in_place = layout & 1;
    const std::size_t length = CIPHER_CHUNK_BYTES * chunks;
    const std::string key = random.take(key_length);
    const std::string seed = random.take(seed_length);
    const std::string text = random.take(length);
    unsigned char key_block[zevadavo5::KEY_BLOCK_BYTES];
    const std::size_t key_block_length =
        zevadavo5::lay_out_key_block(seed.data(), seed_length, key.data(), key_length, key_block);
    zevadavo5::keystream source;
    zevadavo5::keystream_start(source, key_block, key_block_length);
    const std::string plain = oracle::cipher_body(text, key, seed, false);
    // The serial path: encryption, whose every keystream chunk waits on the chunk before, gives
    // the cyphertext back from libcrypto's decryption.
    area again(1, length);
    zevadavo5::encrypt_stream(plain.data(), length, key_block, key_block_length, again.data());
    if (again.text() != text)
        fuzz::fail("encrypt_stream of " + std::to_string(chunks) + " chunks, key of " +
                   std::to_string(key_length) + " bytes, differs from libcrypto's");
    const std::string seed_area_in = seed + std::string(CIPHER_CHUNK_BYTES - seed_length, '\0');
    for (const lane_path path : paths()) {
        const std::size_t lanes = zevadavo5::lane_path_lanes(path);
        area in_area(offset_of(layout >> 1), length);
        std::copy(text.begin(), text.end(), in_area.data());
        const std::size_t apart = in_place ? 0 : length;
        area out_area(offset_of(layout >> 5), apart);
        std::fill(out_area.data(), out_area.data() + apart, 0xa5);
        unsigned char* out = in_place ? in_area.data() : out_area.data();
        std::uint32_t seed_area[zevadavo5::SEED_AREA_WORDS];
        for (std::size_t k = 0; k < zevadavo5::SEED_AREA_WORDS; ++k)
            seed_area[k] = seed_word(seed_area_in, k);
        const std::size_t done =
            zevadavo5::decrypt_lanes(path, source, seed_area, in_area.data(), chunks, out);
        // Every group of two or more chunks, a lone last one left to the serial path.
        const std::size_t expected = chunks < 2 ? 0 : chunks % lanes == 1 ? chunks - 1 : chunks;
        const std::string where = on("decrypt_lanes", path) + ": " + std::to_string(chunks) +
                                  " chunks, key of " + std::to_string(key_length) + " bytes" +
                                  (in_place ? ", in place" : "");
        if (done != expected)
            fuzz::fail(where + ": decrypted " + std::to_string(done) + " chunks, not " +
                       std::to_string(expected));
        const std::size_t decrypted = CIPHER_CHUNK_BYTES * done;
        const std::string left =
            in_place ? text.substr(decrypted) : std::string(length - decrypted, '\xa5');
        const std::string got(reinterpret_cast<const char*>(out), length);
        const std::string want = plain.substr(0, decrypted) + left;
        if (got != want) {
            std::size_t j = 0;
            while (got.compare(CIPHER_CHUNK_BYTES * j, CIPHER_CHUNK_BYTES, want,
                               CIPHER_CHUNK_BYTES * j, CIPHER_CHUNK_BYTES) == 0)
                ++j;
            fuzz::fail(where + ": chunk " + std::to_string(j) + " is " +
                       oracle::hex(got.substr(CIPHER_CHUNK_BYTES * j, CIPHER_CHUNK_BYTES)) +
                       (j < done ? ", the serial path and libcrypto give " : ", left as ") +
                       oracle::hex(want.substr(CIPHER_CHUNK_BYTES * j, CIPHER_CHUNK_BYTES)));
        }
        // The seed area goes on as the last chunk decrypted.
        const std::string last =
            done > 0 ? text.substr(decrypted - CIPHER_CHUNK_BYTES, CIPHER_CHUNK_BYTES)
                     : seed_area_in;
        for (std::size_t k = 0; k < zevadavo5::SEED_AREA_WORDS; ++k)
            if (seed_area[k] != seed_word(last, k))
                fuzz::fail(where + ": the seed area left is not the last chunk decrypted");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string names;
    for (const lane_path path : paths())
        names += std::string(" ") + zevadavo5::lane_path_name(path);
    std::printf("lane paths fuzzed:%s\n", names.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    reader in(data, size);
    const unsigned kernel = in.byte() % 3;
    const std::size_t count = in.byte() % MOST_JOBS;
    support::byte_generator random(in.byte());
    if (kernel == 0)
        sums(in, count, random);
    else if (kernel == 1)
        absorb(in, count, random);
    else
        decrypt(in, count, random);
    return 0;
}
