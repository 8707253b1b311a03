#pragma once
// TLS identity of the simulator: a self-signed certificate made at start, or one read from files.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace vts::sim {

struct TLiberadorX509 {
    void operator()(X509* x) const noexcept { X509_free(x); }
};
struct TLiberadorClave {
    void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};

struct TCredencial {
    std::unique_ptr<X509, TLiberadorX509> certificado;
    std::unique_ptr<EVP_PKEY, TLiberadorClave> clave;
};

// Subject CN is the first name; every name goes into subjectAltName (IP addresses as IP entries).
// Marked as a CA so that clients can trust it directly as an extra CA file. Valid from
// `segundosDesde` to `segundosHasta` relative to now (both in the past gives an expired one).
// Throws std::runtime_error.
TCredencial CrearCertificadoAutofirmado(const std::vector<std::string>& nombres, long segundosDesde = -3600,
                                        long segundosHasta = 365L * 24 * 3600);

// PEM certificate and private key files. Throws std::runtime_error.
TCredencial CargarCredencial(const std::string& ficheroCertificado, const std::string& ficheroClave);

std::string PemCertificado(X509* certificado);
std::string PemClavePrivada(EVP_PKEY* clave);

} // namespace vts::sim
