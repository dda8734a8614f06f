#include "core/sha1.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vendrel {
namespace {

constexpr std::uint32_t kInitialHash[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                           0xC3D2E1F0u};

std::uint32_t RotateLeft(std::uint32_t word, int bits) {
    return (word << bits) | (word >> (32 - bits));
}

std::uint32_t LoadBigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The rounds, five at a time so that the working variables only change names and no
// value moves; the message schedule is kept as a ring of sixteen words.
#define VENDREL_SHA1_W(t) \
    (w[(t) & 15] = RotateLeft(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
#define VENDREL_SHA1_ROUND(a, b, c, d, e, f, k, word)            \
    do {                                                         \
        e += RotateLeft(a, 5) + (f) + (k) + (word);              \
        b = RotateLeft(b, 30);                                   \
    } while (0)
#define VENDREL_SHA1_CH(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define VENDREL_SHA1_PARITY(b, c, d) ((b) ^ (c) ^ (d))
#define VENDREL_SHA1_MAJ(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))
#define VENDREL_SHA1_FIVE(t, F, k, W)                                      \
    VENDREL_SHA1_ROUND(a, b, cc, d, e, F(b, cc, d), k, W(t));              \
    VENDREL_SHA1_ROUND(e, a, b, cc, d, F(a, b, cc), k, W((t) + 1));        \
    VENDREL_SHA1_ROUND(d, e, a, b, cc, F(e, a, b), k, W((t) + 2));         \
    VENDREL_SHA1_ROUND(cc, d, e, a, b, F(d, e, a), k, W((t) + 3));         \
    VENDREL_SHA1_ROUND(b, cc, d, e, a, F(cc, d, e), k, W((t) + 4))
#define VENDREL_SHA1_FIRST(t) w[(t)]

// Compresses one 64-byte block into the chaining value.
void Compress(std::uint32_t h[5], const std::uint8_t* block) {
    std::uint32_t w[16];
    for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian(block + 4 * t);
    std::uint32_t a = h[0], b = h[1], cc = h[2], d = h[3], e = h[4];
    constexpr std::uint32_t k1 = 0x5A827999u, k2 = 0x6ED9EBA1u, k3 = 0x8F1BBCDCu, k4 = 0xCA62C1D6u;
    VENDREL_SHA1_FIVE(0, VENDREL_SHA1_CH, k1, VENDREL_SHA1_FIRST);
    VENDREL_SHA1_FIVE(5, VENDREL_SHA1_CH, k1, VENDREL_SHA1_FIRST);
    VENDREL_SHA1_FIVE(10, VENDREL_SHA1_CH, k1, VENDREL_SHA1_FIRST);
    VENDREL_SHA1_ROUND(a, b, cc, d, e, VENDREL_SHA1_CH(b, cc, d), k1, w[15]);
    VENDREL_SHA1_ROUND(e, a, b, cc, d, VENDREL_SHA1_CH(a, b, cc), k1, VENDREL_SHA1_W(16));
    VENDREL_SHA1_ROUND(d, e, a, b, cc, VENDREL_SHA1_CH(e, a, b), k1, VENDREL_SHA1_W(17));
    VENDREL_SHA1_ROUND(cc, d, e, a, b, VENDREL_SHA1_CH(d, e, a), k1, VENDREL_SHA1_W(18));
    VENDREL_SHA1_ROUND(b, cc, d, e, a, VENDREL_SHA1_CH(cc, d, e), k1, VENDREL_SHA1_W(19));
    VENDREL_SHA1_FIVE(20, VENDREL_SHA1_PARITY, k2, VENDREL_SHA1_W);
    VENDREL_SHA1_FIVE(25, VENDREL_SHA1_PARITY, k2, VENDREL_SHA1_W);
    VENDREL_SHA1_FIVE(30, VENDREL_SHA1_PARITY, k2, VENDREL_SHA1_W);
    VENDREL_SHA1_FIVE(35, VENDREL_SHA1_PARITY, k2, VENDREL_SHA1_W);
    VENDREL_SHA1_FIVE(40, VENDREL_SHA1_MAJ, k3, VENDREL_SHA1_W);
    VENDREL_SHA1_FIVE(45, VENDREL_SHA1_MAJ, k3, VENDREL_SHA1_W);
    VENDREL_SHA1_FIVE(50, VENDREL_SHA1_MAJ, k3, VENDREL_SHA1_W);
    VENDREL_SHA1_FIVE(55, VENDREL_SHA1_MAJ, k3, VENDREL_SHA1_W);
    VENDREL_SHA1_FIVE(60, VENDREL_SHA1_PARITY, k4, VENDREL_SHA1_W);
    VENDREL_SHA1_FIVE(65, VENDREL_SHA1_PARITY, k4, VENDREL_SHA1_W);
    VENDREL_SHA1_FIVE(70, VENDREL_SHA1_PARITY, k4, VENDREL_SHA1_W);
    VENDREL_SHA1_FIVE(75, VENDREL_SHA1_PARITY, k4, VENDREL_SHA1_W);
    h[0] += a;
    h[1] += b;
    h[2] += cc;
    h[3] += d;
    h[4] += e;
}

#undef VENDREL_SHA1_FIRST
#undef VENDREL_SHA1_FIVE
#undef VENDREL_SHA1_MAJ
#undef VENDREL_SHA1_PARITY
#undef VENDREL_SHA1_CH
#undef VENDREL_SHA1_ROUND
#undef VENDREL_SHA1_W

void ProcessBlock(Sha1Digest& c) {
    Compress(c.h, c.block);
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
    const std::uint64_t bits = (std::uint64_t{c.lengthHigh} << 32) | c.lengthLow;
    if (length < (std::uint64_t{1} << 61) && bits + std::uint64_t{length} * 8 > bits) {
        // The length cannot overflow: whole blocks straight from the input, the rest into
        // the block buffer. The buffer ends as byte-by-byte filling leaves it: holding the
        // last whole block compressed and then the bytes after it.
        const std::uint64_t total = bits + std::uint64_t{length} * 8;
        c.lengthLow = static_cast<std::uint32_t>(total);
        c.lengthHigh = static_cast<std::uint32_t>(total >> 32);
        std::size_t i = 0;
        if (c.blockIndex) {
            const std::size_t take = std::min<std::size_t>(length, 64 - static_cast<std::size_t>(c.blockIndex));
            std::memcpy(c.block + c.blockIndex, in, take);
            c.blockIndex += static_cast<int>(take);
            i = take;
            if (c.blockIndex < 64) return;
            ProcessBlock(c);
        }
        if (length - i >= 64) {
            for (; length - i >= 64; i += 64) Compress(c.h, in + i);
            std::memcpy(c.block, in + i - 64, 64);
        }
        std::memcpy(c.block, in + i, length - i);
        c.blockIndex = static_cast<int>(length - i);
        return;
    }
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
