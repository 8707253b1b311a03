#pragma once
// Reading of the service's XML answers by slash path (a small syntax of this system, not XPath).
// A path is walked one step at a time from the node the caller gives; each step picks the first
// child element of that exact name. libxml2 stays behind this header: nodes are opaque handles.
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace vts::ws {

struct TLiberadorDocumentoXML {
    void operator()(_xmlDoc* doc) const noexcept;
};
// The caller owns the document; nodes and lists taken from it are valid while it lives.
using TDocumentoXML = std::unique_ptr<_xmlDoc, TLiberadorDocumentoXML>;

// A node of a document (the document itself included), or absent (nullptr).
using TNodoXML = const _xmlNode*;
using TListaNodos = std::vector<TNodoXML>;

class TErrorXML : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The most elements an answer may hold. A savePunches answer has 7 per punch (at most 100 punches
// per batch), a terminal list 4 per terminal: 50,000 leave room for 12,000 terminals while a
// document of tiny elements stays within a few megabytes of memory.
inline constexpr std::size_t kElementosMaximosXML = 50000;

// Parses a complete XML 1.0 document (declared encodings decoded; CDATA sections, comments and
// entity references kept as nodes). Nothing is fetched from outside, and a document type
// declaration is refused: an answer never carries one, and only one can declare expanding entities.
// Throws TErrorXML on any text that is not well-formed (the empty text included) or that holds more
// than kElementosMaximosXML elements.
TDocumentoXML CargarDocumentoXML(std::string_view texto);

// The document as a start node, for paths such as "/getCompanyResult/error".
TNodoXML NodoDocumento(const TDocumentoXML& documento);

// Text content at the path ("@name" steps select attributes), or "" when anything is missing.
std::string ValorNodoXML(TNodoXML inicio, std::string_view ruta);
std::string ValorNodoXML(const TDocumentoXML& documento, std::string_view ruta);

// The root element of a document, or absent.
TNodoXML BuscarRaizXML(const TDocumentoXML& documento);

// Element at a path of element names, or absent.
TNodoXML BuscarNodoXML(TNodoXML inicio, std::string_view ruta);
TNodoXML BuscarNodoXML(const TDocumentoXML& documento, std::string_view ruta);

// List selected by the path: an "@name" step ends the walk and gives the children of that name;
// without one, all child nodes of the last element. Absent when an element step finds nothing.
std::optional<TListaNodos> ListaNodosXML(TNodoXML inicio, std::string_view ruta);
std::optional<TListaNodos> ListaNodosXML(const TDocumentoXML& documento, std::string_view ruta);

// Children of `nodo` whose node name equals `nombre`, in document order; absent for an absent node.
std::optional<TListaNodos> NodosHijosXML(TNodoXML nodo, std::string_view nombre);

// Node name as written (prefix included) for elements and attributes; "#text", "#cdata-section",
// "#comment", "#document" for the others, the target for a processing instruction.
std::string NombreNodoXML(TNodoXML nodo);

// Text content of one node: for an element or entity reference all text and CDATA inside it
// (comments and processing instructions left out), otherwise the node's own value. Never trimmed.
std::string TextoNodoXML(TNodoXML nodo);

// Splits at every separator: n separators give n + 1 pieces, empty pieces included.
std::vector<std::string> DividirTexto(std::string_view texto, char separador);

} // namespace vts::ws
