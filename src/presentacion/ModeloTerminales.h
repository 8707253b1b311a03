#pragma once
// The terminal grid's model: the eight columns of the terminal cursor with their titles, read as a
// snapshot of every row. Reading from a snapshot lets the view repaint at any time (also while a
// run works on the cursor) without moving the cursor's current row or posting a pending edit.
#include "CamposEstado.h"
#include "FechaHora.h"

#include <QAbstractTableModel>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vts {

class TTablaCursor;

class TModeloTerminales : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum EColumna {
        ColEstado,
        ColCodTerminal,
        ColDescripcion,
        ColImgDescarga,
        ColEstadoDescarga,
        ColPtesEnviar,
        ColImgEnvio,
        ColEstadoEnvio,
        NumColumnas
    };
    // The status image of a cell, as an int of TImagenEstado.
    static constexpr int RolImagen = Qt::UserRole + 1;
    // The pending cell's count of punches the service refused (other cells: none). Qt::ToolTipRole
    // gives a cell's whole text, a status cell in error its row's error text, and the pending cell
    // both counts. With a reader of the last successful contact (FijarUltimoContacto), the last
    // download's text cell also tells when the terminal was last reached.
    static constexpr int RolRechazados = Qt::UserRole + 2;

    // When terminal `id` was last reached, or nullopt when it never was (or it cannot be read).
    using TLeerContacto = std::function<std::optional<TFechaHora>(int64_t id)>;

    explicit TModeloTerminales(TTablaCursor& tbTerminales, QObject* padre = nullptr);

    int rowCount(const QModelIndex& padre = {}) const override;
    int columnCount(const QModelIndex& padre = {}) const override;
    QVariant data(const QModelIndex& indice, int rol = Qt::DisplayRole) const override;
    QVariant headerData(int seccion, Qt::Orientation orientacion, int rol = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;

    // Takes a new snapshot of the cursor's rows (the caller refreshes the cursor from the database
    // first when it wants stored changes). The cursor ends on the row it stood on. Does nothing
    // while the cursor has a pending edit, which moving would post.
    void Recargar();
    // The last successful contact of each terminal, read at every Recargar.
    void FijarUltimoContacto(TLeerContacto leer) { leerContacto_ = std::move(leer); }

    // The row holding the terminal with this ID, or -1; the ID of a row, or -1.
    int FilaDeId(int64_t id) const;
    // The row the grid marks as current in its row indicator (the vertical header), or -1.
    void FijarFilaActual(int fila);
    int64_t IdDeFila(int fila) const;

    // A column's width in pixels (0: as wide as its contents need).
    static int AnchoColumna(int columna);
    // Display width in characters of the columns sized by their field.
    static constexpr int kCaracteresCodTerminal = 15;

  private:
    struct TFila {
        int64_t id = -1;
        std::array<QString, NumColumnas> textos;
        std::array<EImagenEstado, NumColumnas> imagenes{};
        std::array<QString, NumColumnas> avisos;
        int64_t rechazados = 0;
        std::optional<TFechaHora> contacto;
        QString errorDescarga, errorEnvio; // the texts stored with the last outcomes
    };
    // The row's tooltips, from its texts, images and stored error texts.
    void Avisos(TFila& fila) const;
    TTablaCursor& tb_;
    TLeerContacto leerContacto_;
    std::vector<TFila> filas_;
    int filaActual_ = -1;
};

} // namespace vts
