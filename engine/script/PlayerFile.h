#pragma once
// The files kept for the players in the profile folder (the player list,
// profiles, saved games, the high scores): enciphered property files from
// outside the game's data, read within the bounds of their kind. A file is
// the game's own when what the game writes in its place from what it read
// of it is the same text; any other file that is there is marked to be
// kept: a copy of it stays beside the file the game writes in its place;
// where none can be made, nothing is written there until the process ends.

#include "engine/core/base/Storage.h"
#include "engine/script/PropertyStore.h"

#include <cstddef>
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
// is then marked to be kept (MarkPlayerFileToKeep), what naming it in the
// log. A file read that is not the game's own (PlayerFileCheck) is marked
// too, with one log line telling where it first differs from what the game
// writes in its place.
bool ReadPlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store, const char* what);

// The reading rule of player files of a kind, that ReadPlayerFile applies:
// whether the stored bytes decipher into a text that parses within the
// bounds and is the text the game writes in its place from what it reads.
ProfileFolder::CheckStored PlayerFileCheck(const PropertyStore::UntrustedBounds& bounds);

// Writes the store as the player file, within the bounds of its kind
// (ProfileFolder::WriteAtomic, under the rule of its kind): a marked file is
// kept beside the new one, and nothing is written in place of one that
// could not be kept.
bool SavePlayerFile(const ProfileFolder& folder, const std::string& name, const PropertyStore::UntrustedBounds& bounds,
                    PropertyStore& store);

// Marks a player file that cannot be read whole, or is not as the game
// writes it (of another version among them), to be kept at its next write
// (ProfileFolder::MarkToKeep, with the reason); the file stays where it
// is. Where no copy can be made then, it is held back: it stays whole, with
// nothing written in its place until the process ends.
bool MarkPlayerFileToKeep(const ProfileFolder& folder, const std::string& name, const char* what,
                          ProfileFolder::KeepReason reason);

// What of a tree read from a player file the tree the game writes of it
// does not hold as it was read: a part missing there, or there of another
// kind, id, type or text (an untyped value read back as a "String" one is
// the same), each counted once with all it holds. The elements of the
// vector `entries` of the read tree, when given, are the caller's to count.
size_t CountNotWrittenBack(const AbstractProperty& read, const AbstractProperty* written,
                           const AbstractProperty* entries = nullptr);

// One log line naming the player file and the parts of it the game left
// out, and the file marked to be kept whole at its next write
// (MarkPlayerFileToKeep). Nothing when none were left out.
void NoteReadInPart(const ProfileFolder& folder, const std::string& name, const char* what, size_t leftOut);

// The reading of a player file made of entries (the player list, the high
// scores): the entries the game takes, as it writes them, into a store
// holding the rest of the file as the game writes it (the frame) and the
// vector, still empty, that they go in, as long as the file stays within
// its bounds; and the count of all else the file held.
class PlayerFileReading
{
public:
    // The store must outlive the reading.
    PlayerFileReading(const PropertyStore& written, PropertyVector& writtenEntries,
                      const PropertyStore::UntrustedBounds& bounds);
    // Whether the entry, as the game writes it, still fits: it then goes
    // into the vector; else it counts as left out.
    bool Take(const PropertyPtr& written);
    // Parts of the file that the game does not take.
    void LeaveOut(size_t parts = 1) { m_LeftOut += parts; }
    // Adds what of the read store's frame the written one does not hold
    // (the elements of the read vector of entries aside), then notes a file
    // read in part (NoteReadInPart).
    // Returns all that was left out.
    size_t Finish(const PropertyStore& read, const PropertyVector* readEntries, const ProfileFolder& folder,
                  const std::string& name, const char* what);

private:
    const PropertyStore& m_Written;
    PropertyVector& m_Entries;
    PropertyStore::WrittenBudget m_Budget;
    size_t m_LeftOut = 0;
};

// Whether the node holds a "version" value of that text.
bool IsOfVersion(const PropertyNode* node, const std::string& version);

} // namespace Ov2
