// HMAC-MD5 against RFC 2202's test cases, fed whole and a byte at a time, and again after a
// reset.
#include "md5/md5_hmac.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/known_answers.hpp"
#include "support/oracle.hpp"

namespace {

// Finishing takes the object as const, so reading a MAC leaves the key's state in place for the
// reset that follows in the test.
std::string mac_of(const zevadavo5::md5_hmac& hmac) {
    unsigned char mac[zevadavo5::MD5_DIGEST_BYTES];
    zevadavo5::md5_hmac_finish(hmac, mac);
    return oracle::hex(std::string(reinterpret_cast<const char*>(mac), sizeof mac));
}

TEST(Md5Hmac, KnownAnswers) {
    for (const auto& c : support::known_answers("HMAC-MD5")) {
        const std::string &key = c.at("Key"), &data = c.at("Input");
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
        SCOPED_TRACE('"' + data + "\" under a key of " + std::to_string(key.size()) + " bytes");
        zevadavo5::md5_hmac hmac;
        zevadavo5::md5_hmac_start(hmac, reinterpret_cast<const unsigned char*>(key.data()),
                                  key.size());
        // The message goes straight into the inner context, which start has already prepared with
        // the key.
        zevadavo5::md5_context_absorb(hmac.inner, bytes, data.size());
        EXPECT_EQ(mac_of(hmac), oracle::hex(c.at("Output")));
        // Reset is given no key, so the second pass matches only if what start derived from the
        // key outlived the absorbing and the finish. Empty data makes no absorb call in the loop
        // below.
        zevadavo5::md5_hmac_reset(hmac);
        for (std::size_t i = 0; i < data.size(); ++i)
            zevadavo5::md5_context_absorb(hmac.inner, bytes + i, 1);
        EXPECT_EQ(mac_of(hmac), oracle::hex(c.at("Output"))) << "a byte at a time";
    }
}

}  // namespace
