#include "parse/sha1.hpp"

#include <cstdio>
#include <cstring>

namespace vendrel {
namespace {

constexpr std::uint32_t kInitialHash[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                           0xC3D2E1F0u};

std::uint32_t RotateLeft(std::uint32_t word, int bits) {
    return (word << bits) | (word >> (32 - bits));
}

void ProcessBlock(Sha1Digest& c) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = (std::uint32_t{c.block[t * 4]} << 24) | (std::uint32_t{c.block[t * 4 + 1]} << 16) |
               (std::uint32_t{c.block[t * 4 + 2]} << 8) | std::uint32_t{c.block[t * 4 + 3]};
    }
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    std::uint32_t a = c.h[0], b = c.h[1], d = c.h[3], e = c.h[4];
    std::uint32_t cc = c.h[2];
    for (int t = 0; t < 80; ++t) {
        std::uint32_t f, k;
        if (t < 20) {
            f = (b & cc) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ cc ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & cc) | (b & d) | (cc & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ cc ^ d;
            k = 0xCA62C1D6u;
        }
        const std::uint32_t temp = RotateLeft(a, 5) + f + e + w[t] + k;
        e = d;
        d = cc;
        cc = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    c.h[0] += a;
    c.h[1] += b;
    c.h[2] += cc;
    c.h[3] += d;
    c.h[4] += e;
    c.blockIndex = 0;
}

void PadMessage(Sha1Digest& c) {
    c.block[c.blockIndex++] = 0x80;
    if (c.blockIndex > 56) {
        while (c.blockIndex < 64) c.block[c.blockIndex++] = 0;
        ProcessBlock(c);
    }
    while (c.blockIndex < 56) c.block[c.blockIndex++] = 0;
    for (int i = 0; i < 4; ++i) {
        c.block[56 + i] = static_cast<std::uint8_t>(c.lengthHigh >> (24 - 8 * i));
        c.block[60 + i] = static_cast<std::uint8_t>(c.lengthLow >> (24 - 8 * i));
    }
    ProcessBlock(c);
}

}  // namespace

void Sha1Reset(Sha1Digest& c) {
    std::memcpy(c.h, kInitialHash, sizeof c.h);
    c.lengthLow = 0;
    c.lengthHigh = 0;
    std::memset(c.block, 0, sizeof c.block);
    c.blockIndex = 0;
    c.computed = false;
    c.corrupted = false;
}

void Sha1Input(Sha1Digest& c, const void* bytes, std::size_t length) {
    if (length == 0) return;
    if (c.computed || c.corrupted) {
        c.corrupted = true;
        return;
    }
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < length && !c.corrupted; ++i) {
        c.block[c.blockIndex++] = in[i];
        c.lengthLow += 8;
        if (c.lengthLow == 0 && ++c.lengthHigh == 0) c.corrupted = true;
        if (c.blockIndex == 64) ProcessBlock(c);
    }
}

bool Sha1Result(Sha1Digest& c) {
    if (c.corrupted) return false;
    if (!c.computed) {
        PadMessage(c);
        c.computed = true;
    }
    return true;
}

std::string Sha1HexDigest(const char* text) {
    if (!text) return {};
    Sha1Digest c;
    Sha1Reset(c);
    Sha1Input(c, text, std::strlen(text));
    if (!Sha1Result(c)) return {};
    char digits[50];
    std::snprintf(digits, sizeof digits, "%08X%08X%08X%08X%08X", static_cast<unsigned>(c.h[0]),
                  static_cast<unsigned>(c.h[1]), static_cast<unsigned>(c.h[2]),
                  static_cast<unsigned>(c.h[3]), static_cast<unsigned>(c.h[4]));
    return digits;
}

}  // namespace vendrel
