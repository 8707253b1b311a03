#pragma once
// One desktop program per user and settings folder: a second start asks the running one to bring
// its window forward and ends. The two meet on a local socket named after the user and the
// settings folder.
#include <QLocalServer>
#include <QObject>
#include <QString>

#include <filesystem>

namespace vts::ui {

// The socket's name for this user and `directorioConfiguracion`.
QString NombreInstancia(const std::filesystem::path& directorioConfiguracion);

class TInstanciaUnica : public QObject {
    Q_OBJECT
  public:
    explicit TInstanciaUnica(QString nombre, QObject* padre = nullptr);
    // True when a running program answered on the socket and was asked to come forward: this one
    // then ends.
    bool AvisarALaPrimera();
    // Listens for later starts (a socket left behind by a program that died is replaced). False
    // when it cannot: the program still runs, only a second start will not find it.
    bool Escuchar();

  signals:
    // A later start asked for the window.
    void MostrarPedido();

  private:
    QString nombre_;
    QLocalServer servidor_;
};

} // namespace vts::ui
