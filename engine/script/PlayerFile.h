#pragma once
// The files kept for the players under the user data folder (the player
// list, profiles, saved games, the high scores): enciphered property files
// from outside the game's data, read within the bounds of untrusted files.
// A file that is there but cannot be read is kept aside before the game
// writes anything in its place.

#include "engine/core/base/Storage.h"
#include "engine/script/PropertyStore.h"

#include <string>

namespace Ov2 {

// The storage mode of every player file.
constexpr int kPlayerFileMode = kStorageEnciphered;

// Whether the player file (named without the storage suffix) exists as a
// regular file under its exact stored name. Data files are found regardless
// of case, but "Bob" and "bob" are two players whose files must never stand
// in for each other.
bool PlayerFileExists(const std::string& file);

// Reads the player file into the store, set to the mode of player files
// and the bounds of its kind. False when it is missing or cannot be read (damaged,
// enciphered under another key, past a bound); one that is there is then
// kept aside, what naming it in the log.
bool ReadPlayerFile(const std::string& file, const PropertyStore::UntrustedBounds& bounds, PropertyStore& store,
                    const char* what);

// Keeps aside a player file that was read but is not of the game's version.
void KeepPlayerFileAside(const std::string& file, const char* what);

// Whether the node holds a "version" value of that text.
bool IsOfVersion(const PropertyNode* node, const std::string& version);

} // namespace Ov2
