#include "AlmacenServidor.h"

#include "Consulta.h"
#include "DModPrincipal.h"
#include "General.h"

namespace vts {
namespace {

// An identifier as SQL reads it: in double quotes, with quotes inside doubled.
std::string Identificador(const std::string& nombre) {
    std::string r = "\"";
    for (char c : nombre)
        r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

std::vector<std::string> Nombres(TdmPrincipal& dm, const std::string& sql) {
    std::vector<std::string> r;
    TConsulta q(dm);
    q.SQL(sql);
    for (q.Abrir(); !q.Eof(); q.Siguiente()) {
        std::string n = q.Fila().at(0).Texto();
        while (!n.empty() && n.back() == ' ')
            n.pop_back();
        r.push_back(n);
    }
    q.Cerrar();
    return r;
}

} // namespace

std::vector<std::string> PermisosPrograma(TdmPrincipal& dm, const std::string& usuario) {
    const std::string quien = Identificador(usuario);
    std::vector<std::string> r;
    for (const auto& t : Nombres(dm, "select RDB$RELATION_NAME from RDB$RELATIONS where "
                                     "coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null "
                                     "order by RDB$RELATION_NAME"))
        r.push_back("GRANT SELECT, INSERT, UPDATE, DELETE ON TABLE " + Identificador(t) + " TO USER " + quien);
    for (const auto& v : Nombres(dm, "select RDB$RELATION_NAME from RDB$RELATIONS where "
                                     "coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is not null "
                                     "order by RDB$RELATION_NAME"))
        r.push_back("GRANT SELECT ON " + Identificador(v) + " TO USER " + quien);
    for (const auto& g : Nombres(dm, "select RDB$GENERATOR_NAME from RDB$GENERATORS where "
                                     "coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by RDB$GENERATOR_NAME"))
        r.push_back("GRANT USAGE ON GENERATOR " + Identificador(g) + " TO USER " + quien);
    return r;
}

void ConcederPermisosPrograma(TdmPrincipal& dm, const std::string& usuario) {
    const auto sentencias = PermisosPrograma(dm, usuario);
    TTransaccion t(dm);
    for (const auto& s : sentencias)
        EjecutarSQL(dm, s);
    t.Confirmar();
}

std::string SentenciaCrearUsuario(const std::string& usuario) {
    return "CREATE USER " + Identificador(usuario) + " PASSWORD '...' USING PLUGIN Srp";
}

} // namespace vts
