#pragma once
// The files kept for the players in the profile folder (the player list,
// profiles, saved games, the high scores): enciphered property files from
// outside the game's data, read within the bounds of their kind. A file that
// is there but cannot be read is kept aside before the game writes anything
// in its place; where it cannot be, nothing is written there until the
// process ends.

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
// is then kept aside (KeepPlayerFileAside), what naming it in the log, or,
// where it cannot be, held back: the folder's IsHeldBack then tells so.
bool ReadPlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store, const char* what);

// Writes the store as the player file, within the bounds of its kind;
// nothing is written in place of a file that could not be kept aside.
bool SavePlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store);

// Keeps aside a player file that cannot be read or is not of the game's
// version (ProfileFolder::KeepAside). False when it is there but could not
// be moved: it is then held back (ProfileFolder::IsHeldBack), and stays
// whole with nothing written in its place until the process ends.
bool KeepPlayerFileAside(const ProfileFolder& folder, const std::string& name, const char* what);

// Whether the node holds a "version" value of that text.
bool IsOfVersion(const PropertyNode* node, const std::string& version);

} // namespace Ov2
