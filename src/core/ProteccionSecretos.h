#pragma once
// Protection at rest for credentials (the company control code, the terminal passwords, the
// database password): authenticated encryption (libsodium secretbox) under the installation's key
// file, beside its settings, created on first use. Every program of one installation (the service,
// the CLI, an office desktop whose user is in the installation's group) reads the same key: the
// file is its owner's (the user running the program, or root) and at most readable by its group.
// A protected value is "vts1:" followed by base64(nonce || ciphertext).
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vts {

// A key file that is missing where a value needs it, cannot be read or created, is not trusted
// (another owner, open to other users) or does not open the value. The text, in the operator's
// language, names the file and says what to do.
class TErrorFicheroClave : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Environment variable that names the key file, before any other place.
inline constexpr const char* kVariableFicheroClave = "VELTIEMPOSYNC_FICHERO_CLAVE";

class TProteccionSecretos {
  public:
    // The installation's key file, first match: the environment variable above; the implementer's
    // setting Seguridad/FicheroClave in `ini`; secretos.key beside `ini`.
    static std::filesystem::path RutaPorDefecto(const std::filesystem::path& ini);
    static std::filesystem::path RutaPorDefecto();
    // The per-user key file that earlier versions used ($XDG_CONFIG_HOME/veltiemposync/secretos.key,
    // else ~/.config/veltiemposync/secretos.key); empty without either variable.
    static std::filesystem::path RutaAnteriorDelUsuario();

    // The installation's key and the per-user key of earlier versions.
    TProteccionSecretos();
    // `anteriores`: key files read when the installation's key does not open a value.
    explicit TProteccionSecretos(std::filesystem::path ficheroClave,
                                 std::vector<std::filesystem::path> anteriores = {});

    // Creates the key file when it does not exist yet (0600; 0640 with the folder's group in a
    // folder of another group that the group may read, such as /etc/veltiemposync). Throws
    // TErrorFicheroClave when the key file cannot be trusted, read or created.
    std::string Proteger(const std::string& claro) const;
    // A value not in the protected form comes back unchanged. A value that only an earlier key
    // opens comes back too: when the installation has no key yet, that key becomes the
    // installation's (a copy); otherwise `deOtraClave` is set and the caller stores the value again
    // (Proteger). A protected value that cannot be opened (key file lost, unreadable, untrusted or
    // another key, damaged text) throws TErrorFicheroClave: never an empty text that could pass for
    // a value.
    std::string Abrir(const std::string& guardado, bool* deOtraClave = nullptr) const;
    static bool EstaProtegido(const std::string& guardado);

    const std::filesystem::path& FicheroClave() const { return fichero_; }

  private:
    std::filesystem::path fichero_;
    std::vector<std::filesystem::path> anteriores_;
};

} // namespace vts
