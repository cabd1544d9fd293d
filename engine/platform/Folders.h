#pragma once
// Where the program is and where per-user files go.

#include <string>

namespace Ov2 {
namespace Platform {

// Full path of the running executable; empty when it cannot be read.
std::string GetExecutablePath();

// Base folder for per-user data: $XDG_DATA_HOME, or ~/.local/share when that
// is unset, empty or relative. No trailing "/".
std::string GetDataHome();

// Base folder for per-user settings: $XDG_CONFIG_HOME, or ~/.config.
std::string GetConfigHome();

} // namespace Platform
} // namespace Ov2
