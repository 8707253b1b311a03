#pragma once
// The program's version: shown by the windows, sent in every request to the service and compared
// by the version check.
namespace vts {

inline constexpr const char* kVersionPrograma = "2020.02.21";

} // namespace vts
