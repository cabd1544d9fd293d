#pragma once
// The files kept for the players in the profile folder (the player list,
// profiles, saved games, the high scores): enciphered property files from
// outside the game's data, read within the bounds of their kind. A file that
// is there but cannot be read is kept aside before the game writes anything
// in its place.

#include "engine/core/base/Storage.h"
#include "engine/script/PropertyStore.h"

#include <string>

namespace Ov2 {

class ProfileFolder;

// The storage mode of every player file.
constexpr int kPlayerFileMode = kStorageEnciphered;

// Whether the player file (named in the folder without the storage suffix)
// is a regular file under its exact stored name: "Bob" and "bob" are two
// players whose files never stand in for each other.
bool PlayerFileExists(const ProfileFolder& folder, const std::string& name);

// Reads the player file into the store, set to the mode of player files and
// the bounds of its kind. False when it is missing or cannot be read
// (damaged, enciphered under another key, past a bound); one that is there
// is then kept aside, what naming it in the log.
bool ReadPlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store, const char* what);

// Writes the store as the player file, within the bounds of its kind.
bool SavePlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store);

// Keeps aside a player file that was read but is not of the game's version.
void KeepPlayerFileAside(const ProfileFolder& folder, const std::string& name, const char* what);

// Whether the node holds a "version" value of that text.
bool IsOfVersion(const PropertyNode* node, const std::string& version);

} // namespace Ov2
