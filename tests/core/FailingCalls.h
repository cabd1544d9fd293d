#pragma once
// Switches of the system calls that the core test program puts in front of
// the system's own (FailingCalls.cpp), for failures no file system of a
// test gives at will: a folder sync that fails, a write that takes nothing,
// a statx that a sandbox refuses or that fails, a deletion refused, an
// entry that another program changes right before it is opened, a file put
// in place by another program just as the game moves the one there, a new
// file given a freed inode number.
#include <cerrno>
#include <functional>
#include <string>

namespace test {

// While it lives, every fsync of a folder after the first passing ones fails
// with EIO; files sync as ever.
class FailingFolderSyncs {
public:
    explicit FailingFolderSyncs(int passing = 0);
    ~FailingFolderSyncs();
    FailingFolderSyncs(const FailingFolderSyncs&) = delete;
    FailingFolderSyncs& operator=(const FailingFolderSyncs&) = delete;
};

// While it lives, a write to a file whose path begins with prefix writes
// nothing and returns 0, as a disk that takes no more does; past a few
// hundred such writes they fail with ENOSPC instead, so that a writer that
// takes 0 for progress ends. Calls() counts them.
class WritesTakingNothing {
public:
    explicit WritesTakingNothing(const std::string& prefix);
    ~WritesTakingNothing();
    WritesTakingNothing(const WritesTakingNothing&) = delete;
    WritesTakingNothing& operator=(const WritesTakingNothing&) = delete;

    int Calls() const;
};

// While it lives, every statx fails with the error: EPERM as some
// sandboxes answer, or another.
class RefusedStatx {
public:
    explicit RefusedStatx(int error = EPERM);
    ~RefusedStatx();
    RefusedStatx(const RefusedStatx&) = delete;
    RefusedStatx& operator=(const RefusedStatx&) = delete;
};

// While it lives, the deletion of an entry of that name (in any folder, not
// of a folder) fails with EPERM: its unlinkat, and a renameat2 of it to
// another name.
class RefusedDeletions {
public:
    explicit RefusedDeletions(const std::string& name);
    ~RefusedDeletions();
    RefusedDeletions(const RefusedDeletions&) = delete;
    RefusedDeletions& operator=(const RefusedDeletions&) = delete;
};

// While it lives, the first openat of an entry of that name (in any folder)
// runs the change first, as another program might between a look at the
// entry and its opening.
class ChangeBeforeOpen {
public:
    ChangeBeforeOpen(const std::string& name, std::function<void()> change);
    ~ChangeBeforeOpen();
    ChangeBeforeOpen(const ChangeBeforeOpen&) = delete;
    ChangeBeforeOpen& operator=(const ChangeBeforeOpen&) = delete;
};

// While it lives, every renameat2 that exchanges entries or replaces none
// fails with EINVAL, as on a file system without them; the first that would
// move an entry of that name first renames the file at swapFrom over the
// one at swapTo, as another program might just then.
class MovesUnsupported {
public:
    MovesUnsupported(const std::string& name, const std::string& swapFrom, const std::string& swapTo);
    ~MovesUnsupported();
    MovesUnsupported(const MovesUnsupported&) = delete;
    MovesUnsupported& operator=(const MovesUnsupported&) = delete;
};

// While it lives, the file now at the path shows the inode number given in
// every status of it (stat, fstat, fstatat, statx and their 64-bit forms),
// as where the file system gave a freed number to a new file.
class InodeShownAs {
public:
    InodeShownAs(const std::string& path, unsigned long long inode);
    ~InodeShownAs();
    InodeShownAs(const InodeShownAs&) = delete;
    InodeShownAs& operator=(const InodeShownAs&) = delete;

private:
    unsigned long long m_Device = 0;
    unsigned long long m_Inode = 0;
};

} // namespace test
