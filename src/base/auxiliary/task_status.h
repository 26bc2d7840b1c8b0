// The task status file: a short text that a supervising environment asks a
// process to leave in the directory named by "QUORVANE_STATUS_DIR", as the
// file "STATUS", optionally followed by a link to a symbolised stack trace.
#ifndef BASE_AUXILIARY_TASK_STATUS_H_
#define BASE_AUXILIARY_TASK_STATUS_H_

#include <string_view>

namespace base {

class TaskStatus {
 public:
  // Without "QUORVANE_STATUS_DIR" does nothing and returns true. Otherwise
  // writes `status` (and, with `add_symbolize_url` and a debug stack-trace
  // hook installed, a link the hook fills in) to "<dir>/STATUS.new", which
  // must not be a symbolic link, and renames it to "<dir>/STATUS"; returns
  // whether all of that succeeded. errno is kept on every path.
  static bool CreateStatusFile(std::string_view status, bool add_symbolize_url);

 private:
  static void RunSymbolizeUrlEmitter(int fd);
};

}  // namespace base

#endif  // BASE_AUXILIARY_TASK_STATUS_H_
