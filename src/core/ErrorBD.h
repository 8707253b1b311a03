#pragma once
// The one failure type of the data layer: carries the engine's own text.
#include <stdexcept>
#include <string>

namespace vts {

class ErrorBD : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace vts
