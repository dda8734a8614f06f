// SHA-1 message digest (FIPS 180-1) with an incremental interface, and the 40-digit
// upper-case hexadecimal digest of a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vendrel {

// The context of one message.
struct Sha1Digest {
    std::uint32_t h[5];          // chaining value H0..H4; the digest once the result is produced
    std::uint32_t lengthLow;     // message length in bits, low word
    std::uint32_t lengthHigh;    // message length in bits, high word
    std::uint8_t block[64];      // the message block being filled
    int blockIndex;              // bytes in `block` (0 to 64)
    bool computed;               // the result has been produced; no more input is taken
    bool corrupted;              // unusable: input after the result, or the length overflowed
};

// Starts a new message.
void Sha1Reset(Sha1Digest& context);

// Adds bytes to the message. Input after the result, or beyond 2^64 bits, corrupts the
// context; a length of 0 changes nothing.
void Sha1Input(Sha1Digest& context, const void* bytes, std::size_t length);

// Pads the message and leaves the digest in `h`. False when the context is corrupted.
// Calling it again returns true without changing `h`.
bool Sha1Result(Sha1Digest& context);

// The digest of the text up to its terminator as 40 upper-case hexadecimal digits, H0
// first. Empty only when no digest can be produced (a null text).
std::string Sha1HexDigest(const char* text);

}  // namespace vendrel
