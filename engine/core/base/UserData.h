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

// The user data folder as opened at start-up (the one the running copy
// locks), for the rest of the run: a folder put in its place by path later
// is not the game's. PinUserDataFolder keeps a descriptor of the folder open
// as folder (its own open, which holds no lock of folder's), for that path
// of the user data folder; -1 drops it. OpenPinnedUserDataFolder gives a new
// descriptor of it, which the caller closes, while path is the pinned one;
// -1 otherwise.
void PinUserDataFolder(int folder, const std::string& path);
int OpenPinnedUserDataFolder(const std::string& path);

// The name of the temporary folder inside the user data folder.
extern const char kTempFolderName[];
// "_temp" (relative) when the user data folder is empty.
std::string GetTempFolder();

// Access for every user of the machine.
bool GrantEveryoneAccess(const std::string& path);

} // namespace Ov2
