/*
 * Keeps one desktop program per user and settings folder through a local socket. AvisarALaPrimera
 * writes the show request to a program already listening on the name; Escuchar makes this one the
 * listener, and each later connection whose data contains the request emits MostrarPedido.
 */
#include "InstanciaUnica.h"

#include "Diagnostico.h"

#include <QCryptographicHash>
#include <QLocalSocket>

#include <unistd.h>

namespace vts::ui {
namespace {

constexpr char kPeticionMostrar[] = "mostrar\n";
constexpr int kMsEspera = 2000; // a running program answers at once; a hung one is not waited for

} // namespace

QString NombreInstancia(const std::filesystem::path& directorioConfiguracion) {
    std::error_code ec;
    // The canonical path makes two spellings of one folder give one name; if it fails, the path is
    // hashed as given.
    const auto real = std::filesystem::weakly_canonical(directorioConfiguracion, ec);
    const QByteArray huella =
        QCryptographicHash::hash(QByteArray::fromStdString((ec ? directorioConfiguracion : real).string()),
                                 QCryptographicHash::Sha256);
    // Effective user 1000 gives veltiemposync-1000- followed by the first 16 hex digits of the
    // SHA-256 of the path.
    return QStringLiteral("veltiemposync-%1-%2")
        .arg(static_cast<qulonglong>(::geteuid()))
        .arg(QString::fromLatin1(huella.toHex().left(16)));
}

TInstanciaUnica::TInstanciaUnica(QString nombre, QObject* padre)
    : QObject(padre), nombre_(std::move(nombre)) {
    // Only the same user may connect to the socket.
    servidor_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&servidor_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = servidor_.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (!s->readAll().contains("mostrar")) return;
                diag::Info("programa", "a second start asked for the window");
                emit MostrarPedido();
            });
        }
    });
}

bool TInstanciaUnica::AvisarALaPrimera() {
    QLocalSocket s;
    s.connectToServer(nombre_);
    if (!s.waitForConnected(kMsEspera)) return false;
    s.write(kPeticionMostrar);
    const bool enviado = s.waitForBytesWritten(kMsEspera);
    s.disconnectFromServer();
    return enviado;
}

bool TInstanciaUnica::Escuchar() {
    if (servidor_.listen(nombre_)) return true;
    // Nobody answered before: the socket is a leftover of a program that died.
    QLocalServer::removeServer(nombre_);
    if (servidor_.listen(nombre_)) return true;
    diag::Aviso("programa", "single-instance socket not available: " + servidor_.errorString().toStdString());
    return false;
}

} // namespace vts::ui
