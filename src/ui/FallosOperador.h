#pragma once
// The boundary between the libraries' failures and the operator's boxes. A failure written for the
// operator (a store that may not be opened, a key file, the run lock, a row another program kept
// changing, a store of a newer version) reads as it is. Any other one carries the engine's or the
// machinery's own text, in English: the box gets the operator's words for what failed, in the
// operator's language, and the log keeps the detail.
#include <exception>
#include <string>

namespace vts::ui {

// The box's text for `fallo`; writes the detail to the log when it is not shown.
[[nodiscard]] std::string MensajeFallo(const std::exception& fallo);

} // namespace vts::ui
