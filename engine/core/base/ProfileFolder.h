#pragma once
// The user data folder, the player's profile: the player list, profiles,
// saved games, high scores and "_temp". Everything the game reads, writes,
// makes, renames or deletes there goes through this class, which holds the
// folder's descriptor and reaches every entry below it part by part without
// following a link. The folder itself may be a link (it lies where the
// user's own folders put it); nothing in it is followed.
//
// An entry that is not a regular file where the game expects its file, or
// not a real folder where it expects a folder (a link, FIFO, device, socket,
// or a file for a folder), is missing to a read, never written, replaced,
// renamed or deleted, and logged in one line (once per process).
//
// Names are relative to the folder, their parts separated by "/"; a part is
// never empty, "." or "..".

#include <cstddef>
#include <functional>
#include <string>

namespace Ov2 {

class ProfileFolder {
public:
    // The user data folder (GetUserDataFolder), made when missing; closed
    // when there is none. While the run's start-up folder is pinned
    // (PinUserDataFolder) for its path, that folder.
    static ProfileFolder OfUserData();

    // The folder at that path (links in the path are followed); closed when
    // it cannot be opened as a folder.
    explicit ProfileFolder(const std::string& path);
    ~ProfileFolder();
    ProfileFolder(const ProfileFolder&) = delete;
    ProfileFolder& operator=(const ProfileFolder&) = delete;

    bool IsOpen() const { return m_Folder >= 0; }
    // The path of a name inside, as log lines show it.
    std::string PathOf(const std::string& name) const;

    // Whether an entry of any kind has the name.
    bool HasEntry(const std::string& name) const;
    // Whether the name is a regular file.
    bool HasFile(const std::string& name) const;
    // A descriptor open for reading the regular file of that name, which the
    // caller closes; -1 when there is none. Opening never waits.
    int OpenForReading(const std::string& name) const;
    // Writes the whole file through a temporary file that then replaces it
    // (see WriteFileAtomic), making the folders it lies in; false where
    // something other than the game's own entries stands, or where the name
    // is held back (IsHeldBack). A failure is noted (NoteWriteFailure).
    bool WriteAtomic(const std::string& name, const void* data, size_t size) const;
    // Makes the folder and those above it that are missing; true when it is
    // a real folder.
    bool MakeFolders(const std::string& name) const;
    // Deletes a regular file.
    bool DeleteFile(const std::string& name) const;
    // Whether a name in a folder is one the game gives its own files there.
    using OwnFileName = std::function<bool(const std::string& name)>;
    // Deletes the regular files of a real folder whose names are the game's
    // own, with the copies of them kept aside (KeepAside) and the temporary
    // files of their saves, then the folder when nothing else is left in it;
    // every other entry stays (one of an own name but another kind is
    // logged). True when the folder is gone.
    bool DeleteFolder(const std::string& name, const OwnFileName& isOwn) const;
    // Gives a regular file another name in the folder; never replaces an
    // entry that has the new name. Where the system refuses a rename that
    // cannot replace, the file gets the new name as a hard link, or else as
    // a copy (on the disk first, of at most kLargestCopiedFile bytes) in a
    // new file; the old name then goes.
    bool Rename(const std::string& from, const std::string& to) const;
    // Above the largest player file the game reads; a larger copy would make
    // a start slow and could fill the disk.
    static constexpr size_t kLargestCopiedFile = size_t(64) << 20;

    // How many files KeepAside keeps of one name.
    static constexpr size_t kKeptUnreadableFiles = 3;

    // Moves a regular file that the game could not read out of the way of
    // the file it writes in its place, so that nothing of it is lost:
    // renamed (see Rename) within its folder to "<name>.unreadable-<n>", n
    // one above the highest number of an entry so named (decimal, without a
    // leading zero, as many digits as it takes, so it never wraps). Only
    // regular files so named are kept copies: of these the
    // kKeptUnreadableFiles of the highest numbers, the newest, stay; other
    // entries of such names neither count nor are touched. One log line,
    // naming the file as what. False (also logged) when it could not be
    // moved; a file that is there is then held back.
    bool KeepAside(const std::string& name, const char* what) const;
    // Whether KeepAside could not move the file of that name aside in this
    // process: it stays whole, and nothing is written in its place
    // (WriteAtomic refuses it) until the process ends.
    bool IsHeldBack(const std::string& name) const;

private:
    // Takes the open descriptor of the folder at that path.
    ProfileFolder(int folder, const std::string& path);
    // A descriptor of the folder that holds the name's last part, which
    // goes to last; -1 when a folder on the way is missing (made when make)
    // or is not a real one, or the name is not one of the folder's.
    int OpenParentOf(const std::string& name, bool make, std::string& last) const;

    int m_Folder = -1;
    std::string m_Path;
};

} // namespace Ov2
