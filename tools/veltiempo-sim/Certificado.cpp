/*
 * Makes TLS credentials with OpenSSL: either a self-signed P-256 certificate covering a list of
 * host names and IP addresses, or a certificate and private key read from PEM files. Both can be
 * turned back into PEM text. Every failure throws std::runtime_error with the oldest queued
 * OpenSSL error appended, and scoped deleters free BIOs, bignums and extensions on every path.
 */
#include "Certificado.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdio>
#include <stdexcept>

namespace vts::sim {
namespace {

struct TLiberadorBio {
    void operator()(BIO* b) const noexcept { BIO_free(b); }
};
struct TLiberadorBn {
    void operator()(BIGNUM* b) const noexcept { BN_free(b); }
};
struct TLiberadorExtension {
    void operator()(X509_EXTENSION* e) const noexcept { X509_EXTENSION_free(e); }
};

// ERR_get_error removes the oldest error from OpenSSL's per-thread queue.
[[noreturn]] void Fallar(const std::string& que) {
    char texto[256] = {};
    ERR_error_string_n(ERR_get_error(), texto, sizeof texto);
    throw std::runtime_error(que + ": " + texto);
}

// A 16-byte buffer is large enough for an IPv6 address.
bool EsIP(const std::string& nombre) {
    unsigned char buf[16];
    return inet_pton(AF_INET, nombre.c_str(), buf) == 1 || inet_pton(AF_INET6, nombre.c_str(), buf) == 1;
}

void AnadirExtension(X509* x, X509V3_CTX* ctx, int nid, const std::string& valor) {
    std::unique_ptr<X509_EXTENSION, TLiberadorExtension> ext(
        X509V3_EXT_conf_nid(nullptr, ctx, nid, valor.c_str()));
    // X509_add_ext keeps its own copy, so the local extension is freed when the function returns.
    if (!ext || !X509_add_ext(x, ext.get(), -1)) Fallar("certificate extension " + valor);
}

} // namespace

// The two offsets are seconds from now: -3600 and 86400 give a certificate valid from an hour ago
// until a day ahead.
TCredencial CrearCertificadoAutofirmado(const std::vector<std::string>& nombres, long segundosDesde,
                                        long segundosHasta) {
    if (nombres.empty()) throw std::runtime_error("certificate needs at least one name");
    std::string san;
    for (const std::string& n : nombres) {
        // Names are joined into a comma-separated configuration string, so a comma or whitespace
        // inside a name would split it into wrong entries.
        if (n.empty() || n.find_first_of(", \t\r\n") != std::string::npos)
            throw std::runtime_error("certificate name not usable: " + n);
        san += (san.empty() ? "" : ",") + std::string(EsIP(n) ? "IP:" : "DNS:") + n;
    }

    TCredencial c;
    c.clave.reset(EVP_EC_gen("P-256"));
    if (!c.clave) Fallar("key generation");
    c.certificado.reset(X509_new());
    X509* x = c.certificado.get();
    if (!x) Fallar("X509_new");

    unsigned char aleatorio[16];
    if (RAND_bytes(aleatorio, sizeof aleatorio) != 1) Fallar("RAND_bytes");
    // Clearing the top bit keeps the 128-bit random value positive when it is encoded as an
    // integer.
    aleatorio[0] &= 0x7f; // serial numbers are positive
    std::unique_ptr<BIGNUM, TLiberadorBn> serie(BN_bin2bn(aleatorio, sizeof aleatorio, nullptr));
    if (!serie || !BN_to_ASN1_INTEGER(serie.get(), X509_get_serialNumber(x))) Fallar("serial number");

    // Version value 2 means X.509 v3, which the extensions below require.
    X509_set_version(x, 2);
    X509_gmtime_adj(X509_getm_notBefore(x), segundosDesde);
    X509_gmtime_adj(X509_getm_notAfter(x), segundosHasta);
    if (!X509_set_pubkey(x, c.clave.get())) Fallar("X509_set_pubkey");
    X509_NAME* sujeto = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(sujeto, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(nombres.front().c_str()), -1, -1, 0);
    // Issuer equals subject, which makes the certificate self-signed.
    X509_set_issuer_name(x, sujeto);

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Using the certificate as both issuer and subject lets the "hash" key identifier come from
    // its own public key.
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    // CA:TRUE lets a client accept this certificate directly as its own trust anchor.
    AnadirExtension(x, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    AnadirExtension(x, &ctx, NID_subject_key_identifier, "hash");
    AnadirExtension(x, &ctx, NID_subject_alt_name, san);
    // Signing comes last; any change to the certificate afterwards would invalidate the signature.
    if (!X509_sign(x, c.clave.get(), EVP_sha256())) Fallar("X509_sign");
    return c;
}

TCredencial CargarCredencial(const std::string& ficheroCertificado, const std::string& ficheroClave) {
    TCredencial c;
    std::unique_ptr<BIO, TLiberadorBio> bioCert(BIO_new_file(ficheroCertificado.c_str(), "r"));
    if (!bioCert) Fallar("cannot open " + ficheroCertificado);
    // Only the first certificate in the file is read.
    c.certificado.reset(PEM_read_bio_X509(bioCert.get(), nullptr, nullptr, nullptr));
    if (!c.certificado) Fallar("cannot read certificate " + ficheroCertificado);
    std::unique_ptr<BIO, TLiberadorBio> bioClave(BIO_new_file(ficheroClave.c_str(), "r"));
    if (!bioClave) Fallar("cannot open " + ficheroClave);
    c.clave.reset(PEM_read_bio_PrivateKey(bioClave.get(), nullptr, nullptr, nullptr));
    if (!c.clave) Fallar("cannot read private key " + ficheroClave);
    return c;
}

std::string PemCertificado(X509* certificado) {
    std::unique_ptr<BIO, TLiberadorBio> bio(BIO_new(BIO_s_mem()));
    if (!bio || !PEM_write_bio_X509(bio.get(), certificado)) Fallar("PEM_write_bio_X509");
    char* datos = nullptr;
    // A memory BIO's data is not NUL-terminated, so the length returned here bounds the copy.
    long n = BIO_get_mem_data(bio.get(), &datos);
    return std::string(datos, static_cast<std::size_t>(n));
}

std::string PemClavePrivada(EVP_PKEY* clave) {
    std::unique_ptr<BIO, TLiberadorBio> bio(BIO_new(BIO_s_mem()));
    // The key is written with no cipher, so the PEM text holds it unencrypted.
    if (!bio || !PEM_write_bio_PrivateKey(bio.get(), clave, nullptr, nullptr, 0, nullptr, nullptr))
        Fallar("PEM_write_bio_PrivateKey");
    char* datos = nullptr;
    long n = BIO_get_mem_data(bio.get(), &datos);
    return std::string(datos, static_cast<std::size_t>(n));
}

} // namespace vts::sim
