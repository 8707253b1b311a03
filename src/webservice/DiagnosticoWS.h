#pragma once
// Diagnostics of the web-service client: the transport's failing steps, answers that could not be
// used, verdicts ignored. Never a credential, never a request body.
#include <string_view>

namespace vts::ws::diagnostico {

void Error(std::string_view paso, std::string_view texto);
void Aviso(std::string_view paso, std::string_view texto);
void Info(std::string_view paso, std::string_view texto);

} // namespace vts::ws::diagnostico
