#pragma once
// Protection at rest for credentials (the company control code, the database password):
// authenticated encryption (libsodium secretbox) under a per-user key file with mode 0600,
// created on first use. A protected value is "vts1:" followed by base64(nonce || ciphertext).
#include <filesystem>
#include <string>

namespace vts {

class TProteccionSecretos {
public:
    // The key file of the user running the program: $XDG_CONFIG_HOME/veltiemposync/secretos.key,
    // or ~/.config/veltiemposync/secretos.key.
    static std::filesystem::path RutaPorDefecto();

    explicit TProteccionSecretos(std::filesystem::path ficheroClave = RutaPorDefecto());

    // Creates the key file when it does not exist yet. Throws std::runtime_error when the key file
    // cannot be read or created.
    std::string Proteger(const std::string& claro) const;
    // A value not in the protected form comes back unchanged; a protected value that cannot be
    // opened (key file lost, another key, damaged text) comes back as empty text.
    std::string Abrir(const std::string& guardado) const;
    static bool EstaProtegido(const std::string& guardado);

    const std::filesystem::path& FicheroClave() const { return fichero_; }

private:
    bool LeerClave(unsigned char* clave) const;
    std::filesystem::path fichero_;
};

} // namespace vts
