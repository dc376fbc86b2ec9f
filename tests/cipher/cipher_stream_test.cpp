// The cipher against its known answers, as md5.crypt and md5.decrypt put it together (the header,
// then the stream), fed whole and in pieces of 5 bytes, which leave chunks open between them.
#include "cipher/cipher_stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cipher/cyphertext_header.hpp"
#include "support/known_answers.hpp"
#include "support/oracle.hpp"

namespace {

using zevadavo5::feedback;

// The body of `input` run through the cipher under the key block, in pieces of `piece` bytes.
std::string run(const std::string& input, const unsigned char* key_block,
                std::size_t key_block_length, std::size_t piece, feedback fed_back) {
    std::string out(input.size(), '\0');
    // One stream serves all the pieces of a call, as it must carry an open chunk from one piece to
    // the next; a new one for each call keeps runs independent.
    zevadavo5::cipher_stream stream;
    zevadavo5::cipher_start(stream, key_block, key_block_length);
    for (std::size_t at = 0; at < input.size(); at += piece) {
        // The last piece may be short: 12 bytes in pieces of 5 go in as 5, 5 and 2. Empty input
        // never enters the loop.
        const std::size_t n = std::min(piece, input.size() - at);
        zevadavo5::cipher_run(stream, reinterpret_cast<const unsigned char*>(input.data()) + at, n,
                              reinterpret_cast<unsigned char*>(&out[at]), fed_back);
    }
    return out;
}

TEST(CipherStream, KnownAnswers) {
    for (const auto& c : support::known_answers("Cipher")) {
        const std::string &key = c.at("Key"), &seed = c.at("Seed"), &message = c.at("Input");
        const std::string& cyphertext = c.at("Output");
        SCOPED_TRACE(oracle::hex(cyphertext));
        unsigned char key_block[zevadavo5::KEY_BLOCK_BYTES];
        const std::size_t key_block_length = zevadavo5::lay_out_key_block(
            seed.data(), seed.size(), key.data(), key.size(), key_block);
        // Room for the longest header, then cut to the length written: one length byte and the
        // seed, so 4 bytes for a seed of 3.
        std::string header(zevadavo5::MAX_HEADER_BYTES, '\0');
        header.resize(zevadavo5::write_header(reinterpret_cast<unsigned char*>(&header[0]),
                                              seed.data(), seed.size()));
        // Fatal, since the body is cut from the cyphertext at the header's length.
        ASSERT_EQ(cyphertext.substr(0, header.size()), header);
        const std::string body = cyphertext.substr(header.size());

        std::string whole(message.size(), '\0');
        zevadavo5::encrypt_stream(message.data(), message.size(), key_block, key_block_length,
                                  reinterpret_cast<unsigned char*>(&whole[0]));
        EXPECT_EQ(oracle::hex(whole), oracle::hex(body));
        std::string plain(body.size(), '\0');
        // Decrypts the known body, not the result above, so that each direction is checked on its
        // own.
        zevadavo5::decrypt_stream(body.data(), body.size(), key_block, key_block_length,
                                  reinterpret_cast<unsigned char*>(&plain[0]));
        EXPECT_EQ(plain, message);

        // The cyphertext is what feeds back in both directions: the output when encrypting, the
        // input when decrypting. With 16-byte chunks, the fourth piece, bytes 15 to 19, crosses a
        // chunk's end.
        EXPECT_EQ(oracle::hex(run(message, key_block, key_block_length, 5, feedback::output)),
                  oracle::hex(body));
        EXPECT_EQ(run(body, key_block, key_block_length, 5, feedback::input), message);
    }
}

}  // namespace
