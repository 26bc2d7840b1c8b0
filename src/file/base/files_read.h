// The regular files a process has read, for commands that must not write
// over their own input. A file is known by its device and inode, so a later
// name for it (a symbolic or hard link) is recognised too.
//
// Nothing is recorded until RecordFilesRead() is called: a long-running
// program that opens many files keeps no list.
#ifndef FILE_BASE_FILES_READ_H_
#define FILE_BASE_FILES_READ_H_

#include <sys/stat.h>

#include <string>

namespace file {

// Records, from now on, every file that file::RegularFile opens.
void RecordFilesRead();

// The path under which the file at `path` (after symbolic links) was first
// opened since recording started; empty when it was not, or when `path`
// names no file.
std::string FileReadAs(const std::string& path);

// Notes that the file `info` describes was opened as `path`; RegularFile
// calls it for each file it opens. Thread-safe.
void NoteFileRead(const std::string& path, const struct stat& info);

}  // namespace file

#endif  // FILE_BASE_FILES_READ_H_
