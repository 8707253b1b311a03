#pragma once
// The punch grid's model: the five columns of a search's rows, read from the open query only as
// far as the view has asked (canFetchMore/fetchMore). A search over a million punches shows its
// first screen after reading one batch, and memory grows with what the operator scrolled through,
// never with the size of the result.
#include "Consulta.h"

#include <QAbstractTableModel>
#include <QLocale>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vts {

class TModeloMarcajes : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum EColumna { ColPersona, ColTipo, ColFechaHora, ColFechaEnvio, ColMensaje, NumColumnas };
    // Rows read per fetch: a few screens, so scrolling reads rarely and the first screen comes
    // after a read shorter than a hundred rows.
    static constexpr int kFilasPorLectura = 64;

    explicit TModeloMarcajes(QObject* padre = nullptr);
    ~TModeloMarcajes() override;

    // Shows the rows of an open query (standing on its first row), which the model now owns, with
    // the first batch read; null empties the grid.
    void Mostrar(std::unique_ptr<TConsulta> consulta);
    // Closes the query and empties the grid, so nothing is read from it any more.
    void Vaciar() { Mostrar(nullptr); }
    // Reads every row still unread (tests and "go to the end").
    void LeerTodo();

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;
    bool canFetchMore(const QModelIndex& padre) const override;
    void fetchMore(const QModelIndex& padre) override;

  signals:
    // Reading a row failed; the grid keeps what it had and reads no more.
    void ErrorLectura(const QString& texto);

  public:
    // The column's field and width in pixels (0: as wide as its contents need).
    static const char* CampoColumna(int columna);
    static int AnchoColumna(int columna);

  private:
    // Values as read; texts are made only for the rows the view paints.
    struct TFilaMarcaje {
        std::array<std::string, NumColumnas> textos;
        std::array<std::optional<TFechaHora>, NumColumnas> fechas;
    };
    std::unique_ptr<TConsulta> consulta_;
    std::vector<TFilaMarcaje> filas_;
    QLocale locale_;
};

} // namespace vts
