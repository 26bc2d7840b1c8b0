/*
 * Reads the process's current working directory into a legacy string, growing a scratch buffer
 * until getcwd fits.
 */
#include "vision/zendrik_legacy/ert/CurrentDir.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

void esm_currentDir(ert_TmplString<char>& dirA) {
  // Start small and double while the answer does not fit.
  std::vector<char> buffer(32);
  // getcwd fails with ERANGE while the buffer is too small, so the size doubles (32, 64, 128,
  // ...). Any other error warns and empties the result.
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      ert_warning("ert_String esm_currentDir(): cannot determine current directory");
      dirA = "";
      return;
    }
    buffer.resize(buffer.size() * 2);
  }
  dirA = buffer.data();
}

ert_TmplString<char> esm_currentDir() {
  ert_TmplString<char> dir;
  esm_currentDir(dir);
  return dir;
}
