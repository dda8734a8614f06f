#pragma once
// The SHA-1 bench's message, shared by ours (bench_sha1.cpp) and the OpenSSL peer
// (bench/peers/sha1_openssl.cpp, a translation unit of its own).
#include <string>

#include "documents.hpp"

namespace vendrel::bench::sha1 {

inline const std::string& Message() {
    static const std::string message = vendrel::bench::Sequence().Token(1 << 20);
    return message;
}

}  // namespace vendrel::bench::sha1
