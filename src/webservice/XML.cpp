#include "XML.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <mutex>

namespace vts::ws {
namespace {

struct TLiberadorContexto {
    void operator()(xmlParserCtxt* c) const noexcept { xmlFreeParserCtxt(c); }
};
struct TLiberadorTexto {
    void operator()(xmlChar* t) const noexcept { xmlFree(t); }
};

// Answers come from the network: nothing they name (external subset, external entity) may be read
// from disk or fetched. Set on each parser, so other libxml2 users in the process are unaffected.
xmlParserInputPtr EntidadRechazada(void*, const xmlChar*, const xmlChar*) {
    return nullptr;
}

// What the parse of one answer counts, next to the parser's own context.
struct TVigilancia {
    startElementNsSAX2Func abrirElemento = nullptr;
    std::size_t elementos = 0;
    bool dtd = false;
    bool demasiados = false;
};

// The service never sends a document type declaration, and only one can declare entities whose
// references expand into the text read from an answer (a few kilobytes of declarations can stand
// for gigabytes of text). The parse stops at the first one.
void DTDRechazada(void* contexto, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxt*>(contexto);
    static_cast<TVigilancia*>(ctxt->_private)->dtd = true;
    xmlStopParser(ctxt);
}

// Each element costs its node and strings, far more than its bytes of text: the count, not the
// size, bounds what a document of tiny elements can cost.
void ElementoContado(void* contexto, const xmlChar* nombre, const xmlChar* prefijo, const xmlChar* uri,
                     int nNs, const xmlChar** ns, int nAtributos, int nPorDefecto,
                     const xmlChar** atributos) {
    auto* ctxt = static_cast<xmlParserCtxt*>(contexto);
    auto* v = static_cast<TVigilancia*>(ctxt->_private);
    if (++v->elementos > kElementosMaximosXML) {
        v->demasiados = true;
        xmlStopParser(ctxt);
        return;
    }
    v->abrirElemento(contexto, nombre, prefijo, uri, nNs, ns, nAtributos, nPorDefecto, atributos);
}

void InicializarLibxml() {
    static std::once_flag una;
    std::call_once(una, [] { xmlInitParser(); });
}

std::string Texto(const xmlChar* t) {
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
}

std::string NombreCualificado(const xmlChar* nombre, const xmlNs* ns) {
    std::string n = Texto(nombre);
    if (ns && ns->prefix) return Texto(ns->prefix) + ":" + n;
    return n;
}

// First child in document model terms: an entity reference shows the nodes of its replacement text.
const xmlNode* PrimerHijo(const xmlNode* n) {
    switch (n->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_ENTITY_DECL:
        return n->children;
    case XML_ENTITY_REF_NODE: {
        const xmlNode* entidad = n->children; // libxml2 links the reference to its declaration
        return entidad && entidad->type == XML_ENTITY_DECL ? entidad->children : nullptr;
    }
    default:
        return nullptr;
    }
}

void AnadirTexto(const xmlNode* n, std::string& salida) {
    switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        salida += Texto(n->content);
        break;
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_DECL:
        for (const xmlNode* h = PrimerHijo(n); h; h = h->next)
            AnadirTexto(h, salida);
        break;
    default: // comments, processing instructions, declarations
        break;
    }
}

const xmlNode* HijoElemento(const xmlNode* n, std::string_view nombre) {
    if (!n || nombre.empty()) return nullptr;
    if (n->type != XML_ELEMENT_NODE && n->type != XML_DOCUMENT_NODE) return nullptr;
    for (const xmlNode* h = n->children; h; h = h->next) {
        if (h->type == XML_ELEMENT_NODE && NombreCualificado(h->name, h->ns) == nombre) return h;
    }
    return nullptr;
}

const xmlNode* Atributo(const xmlNode* n, std::string_view nombre) {
    if (!n || n->type != XML_ELEMENT_NODE) return nullptr;
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        if (NombreCualificado(a->name, a->ns) == nombre) return reinterpret_cast<const xmlNode*>(a);
    }
    return nullptr;
}

std::vector<std::string> PasosDeRuta(std::string_view ruta) {
    std::string r(ruta);
    if (auto pos = r.find('\\'); pos != std::string::npos) r[pos] = '/';
    if (!r.empty() && r.front() == '/') r.erase(0, 1);
    return DividirTexto(r, '/');
}

bool EsPasoArroba(const std::string& paso) {
    return !paso.empty() && paso.front() == '@';
}

} // namespace

void TLiberadorDocumentoXML::operator()(_xmlDoc* doc) const noexcept {
    xmlFreeDoc(doc);
}

TDocumentoXML CargarDocumentoXML(std::string_view texto) {
    InicializarLibxml();
    if (texto.size() > static_cast<std::size_t>(INT_MAX)) throw TErrorXML("XML text too large");
    std::unique_ptr<xmlParserCtxt, TLiberadorContexto> contexto(xmlNewParserCtxt());
    if (!contexto || !contexto->sax) throw TErrorXML("XML parser could not be created");
    contexto->sax->resolveEntity = &EntidadRechazada;
    contexto->sax->internalSubset = &DTDRechazada;
    contexto->sax->externalSubset = &DTDRechazada;
    TVigilancia vigilancia;
    vigilancia.abrirElemento = contexto->sax->startElementNs;
    if (!vigilancia.abrirElemento) throw TErrorXML("XML parser without an element handler");
    contexto->sax->startElementNs = &ElementoContado;
    contexto->_private = &vigilancia;
    // No NOENT (entity references stay nodes), no DTDLOAD, no network; errors come back here
    // instead of going to stderr.
    const int opciones = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
    static const char vacio[] = "";
    const char* datos = texto.empty() ? vacio : texto.data();
    TDocumentoXML doc(
        xmlCtxtReadMemory(contexto.get(), datos, static_cast<int>(texto.size()), nullptr, nullptr, opciones));
    // A stopped parse may still hand back the part read so far: the mark decides.
    if (vigilancia.dtd || (doc && (doc->intSubset || doc->extSubset)))
        throw TErrorXML("XML parse error: a document type declaration is not accepted in an answer");
    if (vigilancia.demasiados)
        throw TErrorXML("XML parse error: more than " + std::to_string(kElementosMaximosXML) +
                        " elements in an answer");
    if (!doc) {
        const xmlError* error = xmlCtxtGetLastError(contexto.get());
        std::string mensaje = error && error->message ? error->message : "not a well-formed XML document";
        while (!mensaje.empty() && (mensaje.back() == '\n' || mensaje.back() == ' '))
            mensaje.pop_back();
        throw TErrorXML("XML parse error: " + mensaje);
    }
    return doc;
}

TNodoXML NodoDocumento(const TDocumentoXML& documento) {
    // A libxml2 document starts with the same fields as a node, as the library itself relies on.
    return reinterpret_cast<const xmlNode*>(documento.get());
}

std::string ValorNodoXML(TNodoXML inicio, std::string_view ruta) {
    if (!inicio) return {};
    const xmlNode* actual = inicio;
    for (const std::string& paso : PasosDeRuta(ruta)) {
        actual = EsPasoArroba(paso) ? Atributo(actual, std::string_view(paso).substr(1))
                                    : HijoElemento(actual, paso);
        if (!actual) return {};
    }
    return TextoNodoXML(actual);
}

std::string ValorNodoXML(const TDocumentoXML& documento, std::string_view ruta) {
    return ValorNodoXML(NodoDocumento(documento), ruta);
}

TNodoXML BuscarRaizXML(const TDocumentoXML& documento) {
    return documento ? xmlDocGetRootElement(documento.get()) : nullptr;
}

TNodoXML BuscarNodoXML(TNodoXML inicio, std::string_view ruta) {
    if (!inicio) return nullptr;
    const xmlNode* actual = inicio;
    for (const std::string& paso : PasosDeRuta(ruta)) {
        actual = HijoElemento(actual, paso);
        if (!actual) return nullptr;
    }
    return actual;
}

TNodoXML BuscarNodoXML(const TDocumentoXML& documento, std::string_view ruta) {
    return BuscarNodoXML(NodoDocumento(documento), ruta);
}

std::optional<TListaNodos> ListaNodosXML(TNodoXML inicio, std::string_view ruta) {
    if (!inicio) return std::nullopt;
    const xmlNode* actual = inicio;
    for (const std::string& paso : PasosDeRuta(ruta)) {
        if (EsPasoArroba(paso)) return NodosHijosXML(actual, std::string_view(paso).substr(1));
        actual = HijoElemento(actual, paso);
        if (!actual) return std::nullopt;
    }
    TListaNodos todos;
    for (const xmlNode* h = PrimerHijo(actual); h; h = h->next)
        todos.push_back(h);
    return todos;
}

std::optional<TListaNodos> ListaNodosXML(const TDocumentoXML& documento, std::string_view ruta) {
    return ListaNodosXML(NodoDocumento(documento), ruta);
}

std::optional<TListaNodos> NodosHijosXML(TNodoXML nodo, std::string_view nombre) {
    if (!nodo) return std::nullopt;
    TListaNodos hijos;
    for (const xmlNode* h = PrimerHijo(nodo); h; h = h->next) {
        if (NombreNodoXML(h) == nombre) hijos.push_back(h);
    }
    return hijos;
}

std::string NombreNodoXML(TNodoXML nodo) {
    if (!nodo) return {};
    switch (nodo->type) {
    case XML_ELEMENT_NODE:
        return NombreCualificado(nodo->name, nodo->ns);
    case XML_ATTRIBUTE_NODE: {
        const auto* a = reinterpret_cast<const xmlAttr*>(nodo);
        return NombreCualificado(a->name, a->ns);
    }
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    case XML_DOCUMENT_NODE:
        return "#document";
    default: // processing instruction target, entity and doctype names
        return Texto(nodo->name);
    }
}

std::string TextoNodoXML(TNodoXML nodo) {
    if (!nodo) return {};
    switch (nodo->type) {
    case XML_ATTRIBUTE_NODE: {
        std::unique_ptr<xmlChar, TLiberadorTexto> valor(xmlNodeGetContent(nodo));
        return Texto(valor.get());
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return Texto(nodo->content);
    default: {
        std::string salida;
        AnadirTexto(nodo, salida);
        return salida;
    }
    }
}

std::vector<std::string> DividirTexto(std::string_view texto, char separador) {
    std::vector<std::string> piezas(1);
    for (char c : texto) {
        if (c == separador) {
            piezas.emplace_back();
        } else {
            piezas.back() += c;
        }
    }
    return piezas;
}

} // namespace vts::ws
