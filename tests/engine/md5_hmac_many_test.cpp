// Many HMACs under one key in lanes against libcrypto's HMAC-MD5, on every path of the table that
// this processor has: keys around the block's length, counts around the lane counts, messages of
// unequal lengths around the block edges, and RFC 2202's known answers.
#include "md5/md5_hmac_many.hpp"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "md5/lane_paths.hpp"
#include "support/byte_generator.hpp"
#include "support/known_answers.hpp"
#include "support/oracle.hpp"
#include "support/present_paths.hpp"

namespace {

using zevadavo5::lane_path;
using zevadavo5::MD5_DIGEST_BYTES;

std::string libcrypto_hmac(const std::string& key, const std::string& message) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &size);
    return std::string(reinterpret_cast<const char*>(mac), size);
}

// The HMACs of the texts under the key, by md5_hmac_sums on the path; a byte past the last HMAC
// must stay as it was.
std::vector<std::string> hmac_sums(lane_path path, const std::string& key,
                                   const std::vector<std::string>& texts) {
    zevadavo5::md5_hmac keyed{};
    zevadavo5::md5_hmac_start(keyed, reinterpret_cast<const unsigned char*>(key.data()),
                              key.size());
    std::vector<zevadavo5::md5_message> messages;
    for (const std::string& text : texts)
        messages.push_back({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    std::vector<unsigned char> macs(MD5_DIGEST_BYTES * texts.size() + 1, 0xa5);
    zevadavo5::md5_hmac_sums(path, keyed, messages.data(), texts.size(), macs.data());
    EXPECT_EQ(macs.back(), 0xa5) << "written past the last HMAC";
    std::vector<std::string> out;
    for (std::size_t i = 0; i < texts.size(); ++i)
        out.emplace_back(reinterpret_cast<const char*>(&macs[MD5_DIGEST_BYTES * i]),
                         MD5_DIGEST_BYTES);
    return out;
}

TEST(Md5HmacMany, AgainstLibcryptoForEveryKeyLengthAndCount) {
    std::mt19937 random(4);
    for (const lane_path path : support::present_paths()) {
        SCOPED_TRACE(zevadavo5::lane_path_name(path));
        for (const std::size_t key_length : {0, 1, 16, 63, 64, 65, 200, 1000}) {
            const std::string key = support::generated_bytes(key_length, random());
            for (std::size_t count = 0; count <= 2 * zevadavo5::lanes_widest() + 1; ++count) {
                std::vector<std::string> texts;
                for (std::size_t i = 0; i < count; ++i)
                    texts.push_back(support::generated_bytes(
                        count % 2 ? 64 : (i * 37 + key_length) % 200, random()));
                const std::vector<std::string> macs = hmac_sums(path, key, texts);
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ(oracle::hex(macs[i]), oracle::hex(libcrypto_hmac(key, texts[i])))
                        << "message " << i << " of " << count << ", " << texts[i].size()
                        << " bytes, key of " << key_length;
            }
        }
    }
}

TEST(Md5HmacMany, KnownAnswers) {
    for (const lane_path path : support::present_paths()) {
        SCOPED_TRACE(zevadavo5::lane_path_name(path));
        for (const auto& c : support::known_answers("HMAC-MD5"))
            EXPECT_EQ(oracle::hex(hmac_sums(path, c.at("Key"), {c.at("Input")})[0]),
                      oracle::hex(c.at("Output")));
    }
}

}  // namespace
