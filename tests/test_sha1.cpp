// SHA-1: the published vectors, the padding boundaries, the incremental interface, and
// agreement with OpenSSL for every message length across several blocks.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "core/sha1.hpp"

using namespace vendrel;

namespace {

std::string Hex(const Sha1Digest& c) {
    char digits[41];
    std::snprintf(digits, sizeof digits, "%08X%08X%08X%08X%08X", static_cast<unsigned>(c.h[0]),
                  static_cast<unsigned>(c.h[1]), static_cast<unsigned>(c.h[2]),
                  static_cast<unsigned>(c.h[3]), static_cast<unsigned>(c.h[4]));
    return digits;
}

std::string Reference(const std::string& message) {
    unsigned char md[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(message.data()), message.size(), md);
    std::string hex;
    char pair[3];
    for (unsigned char byte : md) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        hex += pair;
    }
    return hex;
}

TEST(Sha1, PublishedVectorsInUpperCase) {
    EXPECT_EQ(Sha1HexDigest("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(Sha1HexDigest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
    EXPECT_EQ(Sha1HexDigest(std::string(1000000, 'a').c_str()),
              "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
    EXPECT_EQ(Sha1HexDigest(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    EXPECT_EQ(Sha1HexDigest(nullptr), "");
}

TEST(Sha1, PaddingFitsOneBlockUpTo55BytesAndNeedsTwoFrom56) {
    const std::string m55(55, 'q'), m56(56, 'q');
    EXPECT_EQ(Sha1HexDigest(m55.c_str()), Reference(m55));
    EXPECT_EQ(Sha1HexDigest(m56.c_str()), Reference(m56));
}

TEST(Sha1, EveryLengthAndEverySplitAgreeWithTheReference) {
    std::mt19937 random(7);
    std::string message;
    for (int length = 0; length <= 300; ++length) {
        const std::string expected = Reference(message);
        Sha1Digest c;
        Sha1Reset(c);
        for (std::size_t at = 0; at < message.size();) {
            const std::size_t piece = std::min<std::size_t>(random() % 70, message.size() - at);
            Sha1Input(c, message.data() + at, piece);
            at += piece;
        }
        ASSERT_TRUE(Sha1Result(c));
        EXPECT_EQ(Hex(c), expected) << "length " << length;
        message += static_cast<char>(random());
    }
}

TEST(Sha1, InputAfterTheResultCorruptsTheContext) {
    Sha1Digest c;
    Sha1Reset(c);
    Sha1Input(c, "abc", 3);
    ASSERT_TRUE(Sha1Result(c));
    ASSERT_TRUE(Sha1Result(c)) << "a second result is the same digest";
    EXPECT_EQ(Hex(c), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    Sha1Input(c, "d", 0);
    EXPECT_TRUE(Sha1Result(c)) << "empty input changes nothing";
    Sha1Input(c, "d", 1);
    EXPECT_FALSE(Sha1Result(c));
    Sha1Reset(c);
    Sha1Input(c, "abc", 3);
    ASSERT_TRUE(Sha1Result(c));
    EXPECT_EQ(Hex(c), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Sha1, LengthCounterOverflowCorruptsTheContext) {
    Sha1Digest c;
    Sha1Reset(c);
    c.lengthHigh = 0xFFFFFFFFu;
    c.lengthLow = 0xFFFFFFF0u;
    Sha1Input(c, "a", 1);
    EXPECT_TRUE(Sha1Result(c)) << "one byte short of 2^64 bits is still a message";
    Sha1Reset(c);
    c.lengthHigh = 0xFFFFFFFFu;
    c.lengthLow = 0xFFFFFFF0u;
    Sha1Input(c, "ab", 2);
    EXPECT_FALSE(Sha1Result(c));
}

}  // namespace
