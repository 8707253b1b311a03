#pragma once
// Protection at rest for credentials (the company control code, the database password):
// authenticated encryption (libsodium secretbox) under a key file that only the user running the
// program can read, created on first use. A protected value is "vts1:" followed by
// base64(nonce || ciphertext).
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vts {

// A key file that is missing where a value needs it, cannot be read or created, is not trusted
// (another owner, open to other users) or does not open the value. The text, in the operator's
// language, names the file and says what to do.
class ErrorFicheroClave : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Environment variable that names the key file, before any other place.
inline constexpr const char* kVariableFicheroClave = "VELTIEMPOSYNC_FICHERO_CLAVE";

class TProteccionSecretos {
  public:
    // Where the key file is looked for, first match: the environment variable above; the
    // implementer's setting Seguridad/FicheroClave in `ini`; $XDG_CONFIG_HOME/veltiemposync/secretos.key;
    // ~/.config/veltiemposync/secretos.key. Empty when none applies: never a shared folder.
    static std::filesystem::path RutaPorDefecto(const std::filesystem::path& ini);
    static std::filesystem::path RutaPorDefecto();

    explicit TProteccionSecretos(std::filesystem::path ficheroClave = RutaPorDefecto());

    // Creates the key file (and its folder, 0700) when it does not exist yet. Throws
    // ErrorFicheroClave when the key file cannot be trusted, read or created.
    std::string Proteger(const std::string& claro) const;
    // A value not in the protected form comes back unchanged. A protected value that cannot be
    // opened (key file lost, untrusted or another key, damaged text) throws ErrorFicheroClave:
    // never an empty text that could pass for a value.
    std::string Abrir(const std::string& guardado) const;
    static bool EstaProtegido(const std::string& guardado);

    const std::filesystem::path& FicheroClave() const { return fichero_; }

  private:
    // False when the file does not exist; throws when it exists but cannot be trusted or read.
    bool LeerClave(unsigned char* clave) const;
    std::filesystem::path fichero_;
};

} // namespace vts
