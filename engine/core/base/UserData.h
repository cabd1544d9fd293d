#pragma once
// The per-user folders of the program:
//   $XDG_DATA_HOME (default ~/.local/share) + "/Vellumark/Games"        games folder
//   games folder + "/" + the escaped application name                  user data folder
//   user data folder + "/_temp"                                         temporary folder
// Each function creates its folder when missing and returns a "/"-separated
// path; the result is also returned when the folder could not be made.
// Inside the user data folder, everything is made and reached through the
// ProfileFolder.

#include <string>

namespace Ov2 {

// The application owns its name; it hands every change to this module.
// Until then the name is the application's default, "<untitled>".
void SetUserDataApplicationName(const std::string& name);

// Empty when no per-user base folder is known.
std::string GetGamesFolder();

// Empty when the games folder is empty.
std::string GetUserDataFolder();

// The path of a name inside the user data folder; the name itself when that
// folder is empty.
std::string GetUserDataPath(const std::string& name);

// "_temp" (relative) when the user data folder is empty.
std::string GetTempFolder();

// Access for every user of the machine.
bool GrantEveryoneAccess(const std::string& path);

} // namespace Ov2
