#pragma once
// Path texts and file-system functions. Paths are UTF-8; "\" and "/" both
// separate folders on input, and the paths made here use "/".

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace Ov2 {

// "\" becomes "/", runs of "/" become one, and "./" segments are removed
// ("a\b//c/./d" gives "a/b/c/d"; "../x" stays as it is).
std::string NormalizePath(const std::string& path);

// The key under which resources and archive entries are looked up: the
// normalised path without a leading "/", in ASCII lower case.
std::string MakeResourceKey(const std::string& path);

// The normalised path up to its last "/"; empty when there is none.
std::string GetParentFolder(const std::string& path);

// The text after the last "." in lower case; a name without "." is
// returned unchanged.
std::string GetFileExtension(const std::string& name);

// A text usable as one file or folder name: unsafe bytes, every byte from
// 0x80 up, a leading "." or space, and the first letter of a reserved
// device name ("CON", "COM1.txt", ...) become "#" and two hex digits.
std::string EscapeFileName(const std::string& text);
// Whether EscapeFileName gives the name for some text: its "#" each begin
// an escape of two upper-case hex digits of a byte it escapes, and nothing
// it escapes stands as it is.
bool IsEscapedFileName(const std::string& name);

// The path under which a data file exists: the path itself, else the one
// that matches it folder by folder without regard to ASCII case (data made
// on systems that ignore case), else the path unchanged.
std::string FindFileIgnoringCase(const std::string& path);

// Whether a name from outside the game's data (a saved game, a value a
// script took from one) may name a data file. Normalised, it must be
// relative and have no ".." segment, no control character and no ":" (so
// no drive and no protocol or wrapper prefix such as "file:" or "concat:",
// which a library might understand); and when it names something on disk,
// found as FindFileIgnoringCase finds it, that must lie inside the data
// folder (the current folder) once every symbolic link is followed. A name
// with nothing on disk (an entry of the data archive, or a missing file)
// passes on its text. A refused name is logged in one line, after what.
bool AcceptDataFileName(const std::string& name, const char* what);
// The one log line of a name from outside the data refused for why.
void LogRefusedName(const std::string& name, const char* what, const char* why);

// A descriptor of the regular file that the name names in the folder
// (AT_FDCWD: a path from the current folder), opened with the flags (with
// O_NOFOLLOW, not through a link; never O_CREAT) and never waiting; -1 for
// anything else. Nothing but a regular file is opened, since opening a FIFO
// or a device acts on it (a writer waiting on a FIFO wakes): the entry is
// looked at first, and what was opened must be that same file. info gets
// the status of what stands there (a kind of 0 where nothing does, or it
// cannot be looked at). errno is EINVAL where something other than a
// regular file stands there or the entry changed while it was opened.
int OpenRegularFileAt(int folder, const std::string& name, int flags, struct stat& info);

// A descriptor open for reading the file found as FindFileIgnoringCase finds
// it, opened as OpenRegularFileAt opens it; -1 when that is no regular file.
int OpenRegularFile(const std::string& path);

// fopen with a mode text; for reading ("r", "rb"), the file is opened as
// OpenRegularFile opens it.
FILE* OpenFile(const std::string& path, const std::string& mode);

// True when a file (not a folder) of that name exists, found as
// FindFileIgnoringCase finds it.
bool FileExists(const std::string& path);

bool DeleteFile(const std::string& path);

// Creates the folder and every missing folder above it. False when a folder
// on the way could not be made, errno telling why; an entry that stands is
// taken as it is.
bool CreateDirectories(const std::string& path);

// Deletes the folder with everything in it. Symbolic links are removed,
// never followed; a path that is itself a link deletes nothing. True when
// everything was deleted; on a failure the walk goes on and the result is
// false.
bool DeleteFolderContents(const std::string& path);

// Every write of a file that fails goes through here: one log line naming
// the file and the reason, and the reason kept for the player's message
// (LastWriteFailure). The reason is a player's text, for example "no room is
// left on the disk"; WriteFailureReason gives it for an errno value.
void NoteWriteFailure(const std::string& path, const std::string& reason);
std::string WriteFailureReason(int error);
// The reason of the last failed write of this thread; empty when none has
// failed since the last ClearLastWriteFailure.
std::string LastWriteFailure();
void ClearLastWriteFailure();

// Writes all the bytes to the descriptor, again where the system takes only
// part. False (errno set) on an error, and when the system takes nothing
// (EIO).
bool WriteAll(int fd, const void* data, size_t size);

// An entry as the file system knows it, whatever path reaches it; the time
// it was made, where the file system tells it (else 0), tells it from a
// later one under a number that was freed.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    int64_t bornSeconds;
    uint32_t bornNanoseconds;

    bool operator<(const FileIdentity& other) const;
};
// The identity of the entry of that name in the folder open as a descriptor
// (of the descriptor's own file for an empty name), a link not followed;
// false when there is none. Where the system refuses statx (EPERM, ENOSYS),
// the identity has no birth time. The second form gives its size too.
bool IdentifyAt(int folder, const std::string& name, FileIdentity& id);
bool IdentifyAt(int folder, const std::string& name, FileIdentity& id, uint64_t& size);

// The two steps of a whole-file write (ProfileFolder::WriteAtomic) of the
// file of that name in the folder open as a descriptor. On failure errno
// tells why; the caller, which knows the file's path, notes it
// (NoteWriteFailure).
// The data goes into a new temporary file beside the file, never made
// through a link, and onto the disk; its name goes to temporary, and its
// identity, taken from its descriptor, to id (identified false where it
// could not be had). Nothing is left on failure; EEXIST when every name
// tried for the temporary was taken.
bool WriteTemporaryFileAt(int folder, const std::string& name, const void* data, size_t size,
                          std::string& temporary, FileIdentity& id, bool& identified);
// How far a replacement came.
enum class Replaced {
    kRefused,   // the old file stands; the temporary is gone
    kNotSynced, // the new file stands, but the folder could not be synced
    kDone,      // the new file stands, on the disk
};
// The temporary replaces the file in one step (a rename), then the
// replacement is finished (FinishReplacementAt).
Replaced ReplaceWithTemporaryAt(int folder, const std::string& temporary, const std::string& name);
// Once a temporary took the file's place: the folder is synced; then the
// file's temporaries that ended processes left go (each folder is listed
// for them once in a run, at its first replacement). Only regular files so
// named go, no other entry. kNotSynced (errno set) or kDone.
Replaced FinishReplacementAt(int folder, const std::string& name);

// The name of the file that a temporary file of a save was to replace
// ("<file>.tmp-<pid>-<n>", as WriteTemporaryFileAt names it, gives
// "<file>"), when the process that made it has ended; empty for any other
// name, and for a temporary of a running process, which may still be
// saving.
std::string EndedTemporaryFileTarget(const std::string& name);

// The entry names of the folder open as a descriptor, without "." and "..".
std::vector<std::string> ListFolderAt(int folder);
// A listing of the folder open as a descriptor, on a descriptor of its own
// (a listing moves its position), which closedir closes; null when the
// folder cannot be listed.
DIR* OpenListingAt(int folder);

// Deletes the folder of that name in the folder open as parent, with
// everything in it, walking by descriptor: no link is followed, and a name
// that is a link deletes nothing. True when everything was deleted; on a
// failure the walk goes on.
bool DeleteTreeAt(int parent, const std::string& name);

// The current working folder; empty on failure.
std::string GetCurrentDirectory();

// The full path of the running executable; empty on failure.
std::string GetModuleFilePath();

// The folder of the running executable; empty on failure.
std::string GetModuleFolder();

} // namespace Ov2
