#pragma once
// The one certificate factory of the fake servers. Certificates are shaped like those of
// public CAs: a self-signed root, an intermediate that it signs, and server certificates
// issued by the intermediate, each carrying subject and authority key identifiers; a server
// sends its certificate with the intermediate, and a client's bundle holds the root only. So
// the tests walk the verification path that real services take. Internal to
// testing/fake_server; made once per program, when the first TLS server starts.
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace vendrel::fake::certificates {

enum class Leaf {
    Trusted,    // "localhost" and 127.0.0.1, under the trusted root
    Untrusted,  // the same names under a root that no bundle holds
    WrongName,  // under the trusted root, for another host name
    Expired,    // under the trusted root for "localhost", its validity ended a day ago
    SelfSigned, // "localhost" and 127.0.0.1, signed by its own key (sent without a chain)
};

// The trusted root as a PEM file, removed when the program ends.
const std::string& TrustedRootFile();

// A server context that presents the leaf and its intermediate. The caller frees it.
SSL_CTX* NewServerContext(Leaf leaf);

}  // namespace vendrel::fake::certificates
