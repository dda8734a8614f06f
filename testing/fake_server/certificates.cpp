#include "fake_server/certificates.hpp"

#include "fake_server/net.hpp"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

#if defined(_WIN32)
#include <direct.h>
#define rmdir _rmdir
#else
#include <unistd.h>
#endif

namespace vendrel::fake::certificates {
namespace {

struct Issued {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

// One RSA key serves every server certificate of the program: generating an RSA key is what
// makes start-up slow. Each CA has a P-256 key of its own (made in a moment): with one key
// everywhere every subject key identifier (a hash of the key) would be the same, and a
// verifier that looks an issuer up by the authority key identifier (Schannel under Wine
// does) finds the wrong one and refuses the chain.
EVP_PKEY* SharedKey() {
    static EVP_PKEY* shared = [] {
        EVP_PKEY* key = EVP_RSA_gen(2048);
        if (!key) throw std::runtime_error("key generation failed");
        return key;
    }();
    EVP_PKEY_up_ref(shared);
    return shared;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension failed");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

enum class Role { Root, Intermediate, Server };

// Whether the certificate's ECDSA signature has an r and an s of 32 bytes each.
bool FullLengthEcdsa(const X509* cert) {
    const ASN1_BIT_STRING* bits = nullptr;
    X509_get0_signature(&bits, nullptr, cert);
    if (!bits) return false;
    const unsigned char* der = ASN1_STRING_get0_data(bits);
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(bits));
    if (!sig) return false;
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(sig, &r, &s);
    const bool full = BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
    ECDSA_SIG_free(sig);
    return full;
}

// `issuer` null: self-signed. The authority key identifier is taken from the issuer's subject
// key identifier, so each certificate must be made after the one that signs it. Valid from
// an hour ago for 30 days unless told otherwise (seconds from now).
Issued Make(Role role, const char* commonName, const Issued* issuer, long serial,
            const char* altNames = "DNS:localhost,IP:127.0.0.1", long notBefore = -3600,
            long notAfter = 3600L * 24 * 30) {
    Issued out;
    out.key = role == Role::Server ? SharedKey() : EVP_EC_gen("P-256");
    if (!out.key) throw std::runtime_error("key generation failed");
    out.cert = X509_new();
    X509_set_version(out.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(out.cert), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), notAfter);
    X509_set_pubkey(out.cert, out.key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(out.cert), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer->cert : out.cert;
    X509_set_issuer_name(out.cert, X509_get_subject_name(signer));
    switch (role) {
        case Role::Root:
            AddExtension(out.cert, signer, NID_basic_constraints, "critical,CA:TRUE");
            AddExtension(out.cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
            break;
        case Role::Intermediate:
            AddExtension(out.cert, signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
            AddExtension(out.cert, signer, NID_key_usage, "critical,digitalSignature,keyCertSign,cRLSign");
            AddExtension(out.cert, signer, NID_ext_key_usage, "serverAuth");
            break;
        case Role::Server:
            AddExtension(out.cert, signer, NID_basic_constraints, "critical,CA:FALSE");
            AddExtension(out.cert, signer, NID_subject_alt_name, altNames);
            AddExtension(out.cert, signer, NID_ext_key_usage, "serverAuth");
            AddExtension(out.cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
            break;
    }
    AddExtension(out.cert, signer, NID_subject_key_identifier, "hash");
    // Every issued certificate names the key that signed it, as public CAs' do (a root,
    // signed by itself, needs no such pointer).
    if (issuer) AddExtension(out.cert, signer, NID_authority_key_identifier, "keyid:always");
    EVP_PKEY* signingKey = issuer ? issuer->key : out.key;
    X509_sign(out.cert, signingKey, EVP_sha256());
    // Schannel under Wine refuses an ECDSA signature whose r or s is shorter than the curve's
    // 32 bytes (about one in a hundred; CERT_TRUST_IS_NOT_SIGNATURE_VALID): such a signature is
    // made again, each try drawing new ones.
    for (int tries = 0; EVP_PKEY_base_id(signingKey) == EVP_PKEY_EC && !FullLengthEcdsa(out.cert); ++tries) {
        if (tries == 64) throw std::runtime_error("no full-length ECDSA signature");
        X509_sign(out.cert, signingKey, EVP_sha256());
    }
    // The decoded extensions are filled now, while one thread owns the certificate, rather
    // than by the first of many connections that verify or present it at once.
    X509_check_purpose(out.cert, -1, 0);
    return out;
}

struct Hierarchy {
    std::string dir;
    std::string rootFile;
    Issued root, intermediate, leaf, wrongNameLeaf, expiredLeaf;
    Issued otherRoot, otherIntermediate, otherLeaf, selfSignedLeaf;

    Hierarchy() {
        dir = net::MakeTempDir("vendrel-test-ca.");
        root = Make(Role::Root, "Vendrel Test Root CA", nullptr, 1);
        intermediate = Make(Role::Intermediate, "Vendrel Test Issuing CA", &root, 2);
        leaf = Make(Role::Server, "localhost", &intermediate, 3);
        wrongNameLeaf = Make(Role::Server, "wrong-name.invalid", &intermediate, 4, "DNS:wrong-name.invalid");
        otherRoot = Make(Role::Root, "Vendrel Untrusted Root CA", nullptr, 5);
        otherIntermediate = Make(Role::Intermediate, "Vendrel Untrusted Issuing CA", &otherRoot, 6);
        otherLeaf = Make(Role::Server, "localhost", &otherIntermediate, 7);
        expiredLeaf = Make(Role::Server, "localhost", &intermediate, 8, "DNS:localhost,IP:127.0.0.1",
                           -3600L * 24 * 31, -3600L * 24);
        selfSignedLeaf = Make(Role::Server, "localhost", nullptr, 9);
        rootFile = dir + "/ca.pem";
        FILE* f = std::fopen(rootFile.c_str(), "w");
        if (!f) throw std::runtime_error("cannot write the CA file");
        PEM_write_X509(f, root.cert);
        std::fclose(f);
    }
    ~Hierarchy() {
        std::remove(rootFile.c_str());
        ::rmdir(dir.c_str());
        for (Issued* issued : {&root, &intermediate, &leaf, &wrongNameLeaf, &expiredLeaf, &otherRoot,
                               &otherIntermediate, &otherLeaf, &selfSignedLeaf}) {
            X509_free(issued->cert);
            EVP_PKEY_free(issued->key);
        }
    }
};

Hierarchy& TheHierarchy() {
    static Hierarchy hierarchy;
    return hierarchy;
}

}  // namespace

const std::string& TrustedRootFile() { return TheHierarchy().rootFile; }

SSL_CTX* NewServerContext(Leaf which) {
    Hierarchy& h = TheHierarchy();
    const Issued& leaf = which == Leaf::Trusted      ? h.leaf
                         : which == Leaf::WrongName  ? h.wrongNameLeaf
                         : which == Leaf::Expired    ? h.expiredLeaf
                         : which == Leaf::SelfSigned ? h.selfSignedLeaf
                                                     : h.otherLeaf;
    X509* intermediate = which == Leaf::Untrusted    ? h.otherIntermediate.cert
                         : which == Leaf::SelfSigned ? nullptr
                                                     : h.intermediate.cert;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate(ctx, leaf.cert) != 1 || SSL_CTX_use_PrivateKey(ctx, leaf.key) != 1 ||
        (intermediate && SSL_CTX_add1_chain_cert(ctx, intermediate) != 1)) {
        SSL_CTX_free(ctx);
        throw std::runtime_error("cannot set up the server's certificate");
    }
    return ctx;
}

}  // namespace vendrel::fake::certificates
