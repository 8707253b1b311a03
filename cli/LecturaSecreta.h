#pragma once
// Credentials never travel in the process arguments (every local user can read those, and the shell
// keeps them in its history): a command takes "-" and reads the value from standard input.
#include <string>

namespace vts::cli {

// One line from standard input, without its line end. On a terminal the question goes to stderr
// and the typing is not echoed. Throws std::runtime_error when standard input ends before a line
// or the line is empty (naming `campo`, the setting or option the value is for).
std::string LeerSecretoDeEntrada(const std::string& pregunta, const std::string& campo);

} // namespace vts::cli
