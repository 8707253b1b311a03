#pragma once
// The web service's base address (URL_VELTIEMPO_BASE_WS) read with Qt's URL parser: the host the
// transport connects to (always port 443, over TLS) and the path of its requests. One reading for
// the transport and for the check made when the setting is saved.
#include <optional>
#include <string>

namespace vts {

struct TDireccionServicio {
    std::string host; // as it goes in the Host header: a name, an IPv4 address or "[IPv6]"
    std::string ruta; // from the "/" after the host to the end, never empty
};

// The address's host and path, or nullopt with `motivo` (when given) saying why in the operator's
// words. Accepted: "https://" or "http://" (any case; both go over TLS to port 443), or no scheme
// at all ("host/path" reads as "https://host/path"); a host; port 443 or none; no user or fragment.
// A query stays in the path.
std::optional<TDireccionServicio> LeerDireccionServicio(const std::string& url,
                                                        std::string* motivo = nullptr);

} // namespace vts
