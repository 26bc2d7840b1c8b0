// Writing a whole file so that its name never holds a part of it. The bytes
// go to a new file beside the target, which is synced, closed and then
// renamed over the target: a reader, or a crash, sees either the old file or
// the new one, and a write that fails (the disk is full, the directory cannot
// be written, the process may not make files that large) leaves the old file
// as it was and no new file behind. So does a SIGINT, SIGTERM or SIGHUP that
// ends the process during a write (below).
#ifndef FILE_BASE_ATOMIC_WRITE_H_
#define FILE_BASE_ATOMIC_WRITE_H_

#include <string>

#include "absl/strings/string_view.h"

namespace file {

// Writes `contents` to `path`, replacing the regular file there or making a
// new one, all at once (above).
//
// A new file gets the permissions a plain create would give it (0666 less
// the umask, and the directory's default ACL); a replaced file keeps its
// permission bits, and its owner and group where the process may set them.
// Other hard links to a replaced file keep the old contents.
//
// A symbolic link is written through: the file it leads to is replaced and
// the link stays, as a plain write would do; a link that leads to no file is
// refused rather than followed to make one.
//
// On failure returns false, leaves the file system as it was and sets
// `*error` to "cannot write P: " and the cause ("not a regular file" for a
// directory, FIFO or device, else the system's reason).
//
// While a write is in progress, SIGINT, SIGTERM and SIGHUP whose action is
// the default one remove the new file and then end the process by the same
// signal (so that a shell sees the usual status), on whichever thread they
// land and for every thread that is writing. A signal that the process
// ignores or handles itself is left alone: the write goes on, or the
// application's handler decides. During a write, sigaction reports this
// file's handler for the signals it covers; their actions are the process's
// own again whenever no write is in progress, and one that the application
// sets during a write stays.
bool WriteFileAtomically(const std::string& path, absl::string_view contents,
                         std::string* error);

// Checks, without writing anything, what WriteFileAtomically(path, ...) can
// tell before it writes: that the target (through a symbolic link) is a
// regular file or not there yet, and that its directory exists and the
// process may make files in it. A program that writes its result last calls
// it before the work, so that a target that cannot be written fails at once.
// A write that passes may still fail (a full disk, a file size limit, a
// directory that changes meanwhile). On failure returns false and sets
// `*error` as WriteFileAtomically would.
bool CanWriteFileAtomically(const std::string& path, std::string* error);

}  // namespace file

#endif  // FILE_BASE_ATOMIC_WRITE_H_
