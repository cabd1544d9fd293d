#pragma once
// The files kept for the players in the profile folder (the player list,
// profiles, saved games, the high scores): enciphered property files from
// outside the game's data, read within the bounds of their kind. Right
// after the game takes such a file, it renders what it would write in its
// place now, with the code that writes the file, and compares that with the
// text it read: the same text is the game's own file; any other file that
// is there is marked to be kept: a copy of it stays beside the file the game
// writes in its place; where none can be made, nothing is written there
// until the process ends.

#include "engine/core/base/ProfileFolder.h"
#include "engine/core/base/Storage.h"
#include "engine/script/PropertyStore.h"

#include <functional>
#include <string>

namespace Ov2 {

// The storage mode of every player file.
constexpr int kPlayerFileMode = kStorageEnciphered;

// Whether the player file (named in the folder without the storage suffix)
// is a regular file under its exact stored name: "Bob" and "bob" are two
// players whose files never stand in for each other.
bool PlayerFileExists(const ProfileFolder& folder, const std::string& name);

// Reads the player file into the store, set to the mode of player files and
// the bounds of its kind; read gets the digest of its text, for
// JudgePlayerFile once the game has taken it. False when it is missing or
// cannot be read (damaged, enciphered under another key, past a bound); one
// that is there is then marked to be kept (MarkPlayerFileToKeep), what
// naming it in the log.
bool ReadPlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store, const char* what, PropertyStore::TextDigest& read);

// Judges a player file that the game has just taken, before anything runs
// on: written holds what the game writes in its place now (set here to the
// mode and bounds of player files), read is the digest of the file's text.
// The same text is the game's own file; else one log line names the line
// and column from which the file is not as the game writes it, and the file
// is marked to be kept (MarkPlayerFileToKeep). True for the game's own file.
bool JudgePlayerFile(const ProfileFolder& folder, const std::string& name,
                     const PropertyStore::UntrustedBounds& bounds, const char* what,
                     const PropertyStore::TextDigest& read, PropertyStore& written);

// How the game takes a kind of player file, as its read does, into a model
// of its own that touches nothing of the running game: what the game would
// write in place of the parsed file read goes into written.
using TakeAndRender = std::function<void(const PropertyStore& read, PropertyStore& written)>;

// The rule of a kind of player file, asked of the stored bytes of a file
// that this process has not met (ProfileFolder::CheckStored): the bytes
// decipher into a text that parses within the bounds, and what the game
// writes in its place once it has taken it (take) is that text.
ProfileFolder::CheckStored PlayerFileCheck(const PropertyStore::UntrustedBounds& bounds, TakeAndRender take);

// The rule of a saved game that the game deletes or writes over without
// having restored it in this run, which judges it by its form: the text is
// the parsed tree as the game writes it, whatever of it a restore takes.
ProfileFolder::CheckStored SavedGameFormCheck(const PropertyStore::UntrustedBounds& bounds);

// Writes the store as the player file, within the bounds of its kind
// (ProfileFolder::WriteAtomic, asking check of a file there that this
// process has not met): a marked file is kept beside the new one, and
// nothing is written in place of one that could not be kept.
bool SavePlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store, const ProfileFolder::CheckStored& check);

// Marks a player file that cannot be read whole, or is not as the game
// writes it (of another version among them), to be kept at its next write
// (ProfileFolder::MarkToKeep, with the reason); the file stays where it
// is. Where no copy can be made then, it is held back: it stays whole, with
// nothing written in its place until the process ends.
bool MarkPlayerFileToKeep(const ProfileFolder& folder, const std::string& name, const char* what,
                          ProfileFolder::KeepReason reason);

// Whether the node holds a "version" value of that text.
bool IsOfVersion(const PropertyNode* node, const std::string& version);

} // namespace Ov2
