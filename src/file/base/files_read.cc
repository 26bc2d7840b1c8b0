/*
 * Maps each file, by device and inode, to the first path it was noted under, so that a different
 * path to the same file can be traced back to it. NoteFileRead adds paths only after
 * RecordFilesRead.
 */
#include "file/base/files_read.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace file {
namespace {

struct FilesRead {
  std::atomic<bool> recording{false};
  std::mutex mutex;
  std::map<std::pair<dev_t, ino_t>, std::string> paths;
};

FilesRead& Files() {
  static FilesRead* const files = new FilesRead();
  return *files;
}

}  // namespace

void RecordFilesRead() { Files().recording = true; }

std::string FileReadAs(const std::string& path) {
  struct stat info;
  // A path that cannot be stat'ed, like one never noted, gives "".
  if (stat(path.c_str(), &info) != 0) return "";
  FilesRead& files = Files();
  std::lock_guard<std::mutex> lock(files.mutex);
  const auto found = files.paths.find({info.st_dev, info.st_ino});
  return found == files.paths.end() ? "" : found->second;
}

void NoteFileRead(const std::string& path, const struct stat& info) {
  FilesRead& files = Files();
  if (!files.recording) return;
  std::lock_guard<std::mutex> lock(files.mutex);
  // emplace leaves an existing key alone, so the first path recorded for a file is kept.
  files.paths.emplace(std::make_pair(info.st_dev, info.st_ino), path);
}

}  // namespace file
