#pragma once
// The user data folder, the player's profile: the player list, profiles,
// saved games, high scores and "_temp"; and the folder of the settings file.
// Everything the game reads, writes, locks, makes or deletes there goes
// through this class, which holds the folder's descriptor and reaches every
// entry below it part by part without following a link. The folder itself
// may be a link (it lies where the user's own folders put it); nothing in it
// is followed.
//
// An entry that is not a regular file where the game expects its file, or
// not a real folder where it expects a folder (a link, FIFO, device, socket,
// or a file for a folder), is missing to a read, never written, replaced
// or deleted, and logged in one line (once per process).
//
// Names are relative to the folder, their parts separated by "/"; a part is
// never empty, "." or "..".
//
// A regular file is written over or deleted only where it is the game's
// own: one this process wrote or read whole, while it holds those bytes,
// or, under a name this process has not met, one whose bytes pass the
// reading rule of its kind (CheckStored). Any other
// file under that name, one that cannot be identified, and one the game
// marked (MarkToKeep), is kept whole first, as a copy beside it; where no
// copy can be made, nothing is written in its place nor is it deleted
// (held back). A file another program puts under the name while the game
// writes or deletes it is judged as it comes out, and kept so too.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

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
    // The folder open as folder, whose path is path; it takes a descriptor
    // of its own, and the caller keeps folder.
    static ProfileFolder OfOpenFolder(int folder, const std::string& path);
    // The folder that holds the file at that path, which is opened as the
    // constructor above opens a path; the file's name in it goes to name.
    static ProfileFolder OfFileAt(const std::string& path, std::string& name);
    // The folder of the settings file at that path, made with the folders
    // above it where missing; closed when it cannot be made or opened.
    // Unlike the profile folder, an entry of another kind where a file is
    // written (a link, a FIFO) is replaced, never followed or opened.
    static ProfileFolder ForSettings(const std::string& path);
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
    // Notes the bytes, as stored, of the file of that name read whole from
    // a descriptor that OpenForReading gave: that same file, while it holds
    // them, is the game's own unless marked, before or after (a MarkToKeep
    // of it takes their digest rather than read it again), and any other
    // file put under the name is not. A file larger than
    // kLargestCopiedFile is never the game's own.
    void NoteReadWhole(const std::string& name, int fd, const void* stored, size_t size) const;
    // Whether a file's bytes, as stored, are what the game writes in its
    // place from what it reads of them: the reading rule of the file's kind,
    // asked of a file under a name that this process has not read, written,
    // deleted or marked, read from the descriptor it is identified by. Empty: no
    // file it has not written is its own; nor is one larger than
    // kLargestCopiedFile, which is never read.
    using CheckStored = std::function<bool(const std::string& stored)>;
    // Writes the whole file in one step, making the folders it lies in: the
    // data goes into a temporary file beside it ("<file>.tmp-<pid>-<n>", see
    // WriteTemporaryFileAt), onto the disk; then, when the old file is not
    // the game's own, its copy is made beside it (MarkToKeep tells how);
    // then the temporary is exchanged with the file and the folder is
    // synced (FinishReplacementAt). What the exchange brings out goes where
    // it is the file judged before, kept already or unchanged since, or
    // another the game may write over; any other (put there by another
    // program meanwhile) is moved to a kept name, with its line, or, where
    // it cannot be, put back, and the write fails. Where the system
    // exchanges no entries, the name is looked at once more right before a
    // rename (ReplaceWithTemporaryAt), which is not made where it no longer
    // holds what was judged. The new file is recorded as the game's own
    // by its identity, size and a keyed digest of its bytes, which holds
    // while those stand under the name. At every instant, the old file or
    // the whole new one stands under the name. False where something other
    // than the game's own entries stands, where the old file is held back
    // or no copy of it can be made (it is held back then), or when a step
    // fails: the old file then stays untouched and nothing of the write is
    // left, except when only the last sync fails, which leaves the new
    // file. A failure is noted (NoteWriteFailure), its reason in the game's
    // words for the error of the call that failed (WriteFailureReason), the
    // folder's own opening and making included.
    bool WriteAtomic(const std::string& name, const void* data, size_t size, const CheckStored& isGameWritten) const;
    // A descriptor open for writing the regular file of that name, for a
    // file the game only locks: made (for the user alone, with the folders
    // on the way) when missing, its bytes left as they are; the caller
    // closes it. -1 when it cannot be had, errno telling why: ENOTDIR where
    // an entry of another kind stands (left alone), as on the way to it.
    int OpenToLock(const std::string& name) const;
    // Makes the folder and those above it that are missing, with the mode
    // (less the umask); true when it is a real folder.
    bool MakeFolders(const std::string& name, mode_t mode = 0777) const;
    // Deletes a regular file where it is the game's own (see WriteAtomic);
    // any other is kept first, its copy staying where the file was, and
    // where none can be made, it is held back and stays. A file held back
    // is never deleted. The file leaves its name in one step, moved to a
    // kept name, and goes from there unless it is a file another program
    // put in its place meanwhile, which stays there as its copy (where
    // entries cannot be moved so, the name is looked at once more right
    // before the file goes). Where the deletion itself fails, the copy just
    // made goes and the file keeps its record. True when the file is gone;
    // else errno tells the error of the call that failed (0 for a file
    // held back or left as another program changed it).
    bool DeleteFile(const std::string& name, const CheckStored& isGameWritten) const;
    // Whether a name in a folder is one the game gives its own files there.
    using OwnFileName = std::function<bool(const std::string& name)>;
    // Deletes the regular files of a real folder whose names are the game's
    // own, each as DeleteFile does, with the copies kept of them earlier and
    // the temporary files that ended processes left of their saves, then the
    // folder when nothing else is left in it; every other entry stays, and
    // so do a copy kept now and a file held back (one of an own name but
    // another kind is logged). True when the folder is gone.
    bool DeleteFolder(const std::string& name, const OwnFileName& isOwn, const CheckStored& isGameWritten) const;
    // The names of the regular files of a real folder whose names are the
    // game's own, as DeleteFolder finds them; none where there is no such
    // folder.
    std::vector<std::string> OwnFiles(const std::string& name, const OwnFileName& isOwn) const;

    // The largest file whose bytes a kept copy copies where hard links are
    // refused: above the largest player file the game reads; a larger copy
    // would make that write slow and could fill the disk.
    static constexpr size_t kLargestCopiedFile = size_t(64) << 20;

    // How many copies MarkToKeep keeps of one name.
    static constexpr size_t kKeptUnreadableFiles = 3;

    // How many names met in a process (read, written, deleted or marked)
    // are told apart; past that, every name counts as met.
    static constexpr size_t kMostNamesMet = 4096;

    // Whether this process has met the name (read, written, deleted or
    // marked a file under it), so that a file there is judged by its
    // records alone, never by CheckStored. Every name counts as met past
    // kMostNamesMet, where its folder cannot be told, and where the folder
    // that would hold it cannot be opened.
    bool HasMet(const std::string& name) const;

    // Why the game keeps a file it read, as the kept line tells.
    enum class KeepReason {
        kNotReadWhole, // it could not be read whole
        kNotAsWritten, // read whole, it is not as the game writes it
    };

    // Marks a regular file that the game could not read whole, or that is
    // not as the game writes it (reason), so that nothing of it is lost: at
    // its next write (WriteAtomic) or deletion in this process, a copy of
    // it stays beside it as "<name>.unreadable-<n>", even where its bytes
    // would pass the reading rule; a hard link or else a copy of its bytes
    // (of at most kLargestCopiedFile), with one log line naming the file as
    // what and telling the reason; the file itself is never moved. Any other
    // file that is not the game's own is kept so too. The mark is the
    // file's, whatever path reaches it, and holds while that same file, by
    // its identity, size and a keyed digest of its bytes, stands under the
    // name; a file put in its place is judged as one the game has not
    // written.
    // Regular files so named are the kept copies: the kKeptUnreadableFiles
    // newest stay (by the time their entry last changed, then by number);
    // other entries of such names are never touched. n is one above the
    // highest number of an entry so named (decimal, without a leading zero,
    // as many digits as it takes), or, where that name would be longer than
    // the system takes, the lowest number free. Where no copy can be made
    // (nor its name synced to the disk), the file is held back: it stays
    // whole, and nothing is written in its place nor is it deleted (each
    // write of it fails, noted) while it stands, until the process ends.
    // True when the file is marked or there is none; false for an entry of
    // another kind, which is left alone, and for a file that cannot be
    // identified, in which case whatever file stands under the name at its
    // next write or deletion is kept first.
    bool MarkToKeep(const std::string& name, const char* what, KeepReason reason) const;

    // The steps of WriteAtomic, after which a test may stop the process.
    enum class WriteStep { kTemporaryWritten, kCopyKept, kReplaced };
    using WriteStepHook = void (*)(WriteStep done);
    // Called after each step of every WriteAtomic; none unless a test sets
    // one.
    static void SetWriteStepHook(WriteStepHook hook);

private:
    // Takes the open descriptor of the folder at that path.
    ProfileFolder(int folder, const std::string& path);
    // A descriptor of the folder that holds the name's last part, which
    // goes to last; -1 when a folder on the way is missing (made with
    // makeMode, less the umask, unless that is 0) or is not a real one
    // (ENOTDIR), or the name is not one of the folder's (EINVAL); errno
    // tells why.
    int OpenParentOf(const std::string& name, std::string& last, mode_t makeMode = 0) const;
    // A descriptor of the real folder of that name (no link followed, an
    // entry of another kind logged), -1 where there is none; parent gets
    // the descriptor of the folder that holds it (-1 where there is none),
    // which the caller closes too.
    int OpenRealFolder(const std::string& name, int& parent, std::string& last) const;

    // Whether entries of another kind where a file is written are replaced.
    enum class OtherKinds { kLeftAlone, kReplaced };
    // The folder at that path, made first with the folders above it when
    // make.
    ProfileFolder(const std::string& path, OtherKinds otherKinds, bool make);

    int m_Folder = -1;
    // Why the folder could not be made or opened.
    int m_OpenError = 0;
    std::string m_Path;
    OtherKinds m_OtherKinds = OtherKinds::kLeftAlone;
};

} // namespace Ov2
