// Many digests in lanes against libcrypto, on every path of the table that this processor has:
// counts of messages around the lane counts, lengths around the block edges and the padding's
// one-or-two-block edge, unequal lengths that make lanes refill at different times, messages at
// odd addresses; and runs of blocks added to states that go on, against one block after another.
#include "md5/md5_many.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "md5/lane_paths.hpp"
#include "support/byte_generator.hpp"
#include "support/oracle.hpp"
#include "support/present_paths.hpp"

namespace {

using zevadavo5::lane_path;
using zevadavo5::MD5_BLOCK_BYTES;
using zevadavo5::MD5_DIGEST_BYTES;
using zevadavo5::MD5_STATE_WORDS;

// Messages of the given lengths, each at an odd offset in one buffer of exactly their size.
struct message_set {
    std::vector<std::string> texts;
    std::vector<unsigned char> storage;
    std::vector<zevadavo5::md5_message> messages;

    message_set(const std::vector<std::size_t>& lengths, std::mt19937& random) {
        std::size_t total = 0;
        for (const std::size_t length : lengths) total += length + 1 + length % 7;
        storage.resize(total);
        std::size_t at = 0;
        for (const std::size_t length : lengths) {
            at += 1 + length % 7;
            const std::string text = support::generated_bytes(length, random());
            std::memcpy(storage.data() + at, text.data(), length);
            messages.push_back({storage.data() + at, length});
            texts.push_back(text);
            at += length;
        }
    }
};

template <typename Sums>
void expect_sums(Sums sums, const std::vector<std::size_t>& lengths, std::mt19937& random) {
    const message_set set(lengths, random);
    std::vector<unsigned char> digests(MD5_DIGEST_BYTES * lengths.size() + 1, 0xa5);
    sums(set.messages.data(), lengths.size(), digests.data());
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const std::string got(reinterpret_cast<const char*>(&digests[MD5_DIGEST_BYTES * i]),
                              MD5_DIGEST_BYTES);
        ASSERT_EQ(oracle::hex(got), oracle::hex(oracle::md5(set.texts[i])))
            << "message " << i << " of " << lengths.size() << ", " << lengths[i] << " bytes";
    }
    EXPECT_EQ(digests.back(), 0xa5) << "written past the last digest";
}

template <typename Sums>
void expect_sums_of_equal_lengths(Sums sums) {
    std::mt19937 random(1);
    for (const std::size_t length : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1024})
        for (std::size_t count = 0; count <= 2 * zevadavo5::lanes_widest() + 1; ++count)
            expect_sums(sums, std::vector<std::size_t>(count, length), random);
}

// Every length 0 .. 300 in one call, in order and shuffled; a long message among short ones,
// which holds its lane while the others refill many times.
template <typename Sums>
void expect_sums_of_unequal_lengths(Sums sums) {
    std::mt19937 random(2);
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 300; ++length) lengths.push_back(length);
    expect_sums(sums, lengths, random);
    std::shuffle(lengths.begin(), lengths.end(), random);
    expect_sums(sums, lengths, random);
    for (std::size_t at : {std::size_t{0}, std::size_t{17}, lengths.size() - 1}) {
        std::vector<std::size_t> mixed(lengths.size(), 3);
        mixed[at] = 100000 + at;
        expect_sums(sums, mixed, random);
    }
}

auto sums_on(lane_path path) {
    return [path](const zevadavo5::md5_message* messages, std::size_t count,
                  unsigned char* digests) { zevadavo5::md5_sums(path, messages, count, digests); };
}

TEST(Md5Many, SumsOfEqualLengthsForEveryCount) {
    for (const lane_path path : support::present_paths()) {
        SCOPED_TRACE(zevadavo5::lane_path_name(path));
        expect_sums_of_equal_lengths(sums_on(path));
    }
}

TEST(Md5Many, SumsOfUnequalLengths) {
    for (const lane_path path : support::present_paths()) {
        SCOPED_TRACE(zevadavo5::lane_path_name(path));
        expect_sums_of_unequal_lengths(sums_on(path));
    }
}

#if !defined(ZEVADAVO5_SIMD_PIN) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && \
    __SIZEOF_POINTER__ == 8
// The widest row's word type in code for no particular target: the 16-lane transposes and the
// four parts of each word where the processor lacks AVX-512. Built where no path is pinned, the
// same in every build, and where vector lanes are little-endian words, as the vector rows need,
// on 64-bit targets (on 32-bit ones the compiler spends minutes on this type's lowering to scalar
// code).
void portable_sums(const zevadavo5::md5_message* messages, std::size_t count,
                   unsigned char* digests) {
    using namespace zevadavo5;
    md5_sums_kernel::run<lane_pair<lane_pair<u32x16>>, u32x16, md5_word_form>(messages, count,
                                                                              digests);
}

TEST(Md5Many, SumsInTheWidestWordTypeWithoutItsTarget) {
    expect_sums_of_equal_lengths(portable_sums);
    expect_sums_of_unequal_lengths(portable_sums);
}
#endif

// The jobs' protocol, checked at compile time: the kernels' jobs pass, a type without `give` not.
struct jobs_without_give {
    std::size_t count;
    bool take(std::size_t, std::uint32_t*, zevadavo5::md5_lane&) const;
    const unsigned char* first_block(std::size_t) const;
};
static_assert(zevadavo5::md5_jobs<zevadavo5::md5_sums_jobs>::value &&
                  zevadavo5::md5_jobs<zevadavo5::md5_blocks_jobs>::value &&
                  !zevadavo5::md5_jobs<jobs_without_give>::value,
              "md5_jobs tells jobs apart");

// Every call of 0 .. 2 widest + 1 jobs takes a path this processor has, and more jobs never a
// narrower one.
TEST(Md5Many, ThePathChosenByTheNumberOfJobs) {
    std::size_t lanes = 0;
    for (std::size_t jobs = 0; jobs <= 2 * zevadavo5::lanes_widest() + 1; ++jobs) {
        const lane_path path = zevadavo5::lane_path_chosen(jobs);
        ASSERT_TRUE(zevadavo5::lane_path_present(path)) << jobs << " jobs";
        ASSERT_GE(zevadavo5::lane_path_lanes(path), lanes) << jobs << " jobs";
        lanes = zevadavo5::lane_path_lanes(path);
    }
}

// Each job's state against the same runs absorbed one block after another; jobs without blocks,
// with only one of their runs, and with both.
TEST(Md5Many, AbsorbManyAgainstTheSerialPath) {
    std::mt19937 random(3);
    for (const lane_path path : support::present_paths()) {
        SCOPED_TRACE(zevadavo5::lane_path_name(path));
        for (std::size_t count = 0; count <= 2 * zevadavo5::lanes_widest() + 1; ++count) {
            std::vector<std::string> firsts;
            std::vector<std::string> seconds;
            std::vector<std::uint32_t> states(MD5_STATE_WORDS * count);
            std::vector<std::uint32_t> expected(MD5_STATE_WORDS * count);
            for (auto& word : states) word = static_cast<std::uint32_t>(random());
            expected = states;
            for (std::size_t i = 0; i < count; ++i) {
                firsts.push_back(
                    support::generated_bytes(MD5_BLOCK_BYTES * (random() % 2), random()));
                seconds.push_back(support::generated_bytes(
                    MD5_BLOCK_BYTES * (random() % 2 ? random() % 40 : 0), random()));
            }
            std::vector<zevadavo5::md5_blocks_job> jobs;
            for (std::size_t i = 0; i < count; ++i) {
                const auto* first = reinterpret_cast<const unsigned char*>(firsts[i].data());
                const auto* second = reinterpret_cast<const unsigned char*>(seconds[i].data());
                std::uint32_t* serial = &expected[MD5_STATE_WORDS * i];
                zevadavo5::md5_absorb(serial, first, firsts[i].size() / MD5_BLOCK_BYTES);
                zevadavo5::md5_absorb(serial, second, seconds[i].size() / MD5_BLOCK_BYTES);
                jobs.push_back({&states[MD5_STATE_WORDS * i],
                                {{first, firsts[i].size() / MD5_BLOCK_BYTES},
                                 {second, seconds[i].size() / MD5_BLOCK_BYTES}}});
            }
            zevadavo5::md5_absorb_many(path, jobs.data(), count);
            ASSERT_EQ(states, expected) << count << " jobs";
        }
    }
}

}  // namespace
