#pragma once
// The files kept for the players in the profile folder (the player list,
// profiles, saved games, the high scores): enciphered property files from
// outside the game's data, read within the bounds of their kind. A file that
// is there but cannot be read whole is marked to be kept: a copy of it stays
// beside the file the game writes in its place; where none can be made,
// nothing is written there until the process ends.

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
// is then marked to be kept (KeepPlayerFileAside), what naming it in the
// log.
bool ReadPlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store, const char* what);

// Writes the store as the player file, within the bounds of its kind
// (ProfileFolder::WriteAtomic): a marked file is kept beside the new one,
// and nothing is written in place of one that could not be kept.
bool SavePlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store);

// Marks a player file that cannot be read whole or is not of the game's
// version to be kept at its next write (ProfileFolder::KeepAside); the file
// stays where it is. Where no copy can be made then, it is held back
// (ProfileFolder::IsHeldBack): it stays whole, with nothing written in its
// place until the process ends.
bool KeepPlayerFileAside(const ProfileFolder& folder, const std::string& name, const char* what);

// Whether the node holds a "version" value of that text.
bool IsOfVersion(const PropertyNode* node, const std::string& version);

} // namespace Ov2
