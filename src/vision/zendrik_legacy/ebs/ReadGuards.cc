#include "vision/zendrik_legacy/ebs/ReadGuards.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "vision/zendrik_legacy/ebs/ConfinedRead.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ert/ReadBudget.h"

namespace {

// A file loaded in the read: a copy of what it gave, and what loading it
// cost, the loads its data made included: loads and bytes of files, and the
// objects and bytes of objects it built.
struct LoadedFile {
  ebs_ObjectPtr object;
  int64 loads = 0;
  int64 bytes = 0;
  int64 objects = 0;
  int64 builtBytes = 0;
};

struct Read {
  int64 loads = 0;
  int64 bytes = 0;
  std::map<std::string, LoadedFile> files;
};

// The read of this thread, and how many scopes are inside it (0: none).
thread_local Read readG;
thread_local int32 readScopesG = 0;
// How many scopes of the read load named files at once.
thread_local int32 atOnceScopesG = 0;
thread_local int32 fileNestingG = 0;
thread_local int32 objectNestingG = 0;

// The path with symbolic links and "." and ".." resolved; the path itself
// when that fails.
std::string canonical(const ebs_String& pathA) {
  char* resolved = realpath(pathA.cStr(), nullptr);
  if (resolved == nullptr) return pathA.cStr();
  std::string result(resolved);
  free(resolved);
  return result;
}

const char kLoadFunction[] =
    "ebs_ObjectPtr ebs_loadNamedFile( const char* kindA, const ebs_String& pathA, const char* "
    "nameA, const std::function<ebs_ObjectPtr()>& readA )";

// Adds a load's cost to the read, refusing it past the budget.
void charge(Read& readA, int64 loadsA, int64 bytesA, const char* nameA) {
  if (readA.loads + loadsA > ebs_MAX_FILE_LOADS) {
    throw ert_Error(
        "%s: the files named in the data take more than %lli file loads (loading '%s')%s",
        kLoadFunction, ebs_MAX_FILE_LOADS, nameA, ert_ReadBudget::limitNote().c_str());
  }
  if (readA.bytes + bytesA > ebs_MAX_FILE_LOAD_BYTES) {
    throw ert_Error(
        "%s: the files named in the data take more than %lli bytes of file loads (loading "
        "'%s')%s",
        kLoadFunction, ebs_MAX_FILE_LOAD_BYTES, nameA, ert_ReadBudget::limitNote().c_str());
  }
  readA.loads += loadsA;
  readA.bytes += bytesA;
}

}  // namespace

ebs_ReadScope::ebs_ReadScope(const char* whatA, NamedFiles namedFilesA)
    : namedFilesE(namedFilesA) {
  if (readScopesG++ == 0) ert_ReadBudget::open(whatA);
  if (namedFilesE == AT_ONCE) ++atOnceScopesG;
}

ebs_ReadScope::~ebs_ReadScope() {
  if (namedFilesE == AT_ONCE) --atOnceScopesG;
  if (--readScopesG > 0) return;
  // The read ends: what it cached goes after the thread's state is clean.
  Read finished;
  std::swap(finished, readG);
  ert_ReadBudget::close();
}

bool ebs_ReadScope::loadsNamedFilesAtOnce() { return atOnceScopesG > 0; }

ebs_NestingGuard::ebs_NestingGuard(Kind kindA, const char* whatA) : kindE(kindA) {
  // Only a name can open a file in a confined read.
  if (kindA == FILES && whatA != nullptr && whatA[0] != 0) ebs_ConfinedRead::checkFileName(whatA);
  int32& depth = kindA == FILES ? fileNestingG : objectNestingG;
  if (kindA == FILES && depth >= ebs_MAX_FILE_NESTING) {
    throw ert_Error(
        "ebs_NestingGuard::ebs_NestingGuard( Kind kindA, const char* whatA ): files refer "
        "to each other more than %i levels deep (reading '%s')",
        ebs_MAX_FILE_NESTING, whatA != nullptr ? whatA : "");
  }
  if (kindA == OBJECTS && depth >= ebs_MAX_OBJECT_NESTING) {
    throw ert_Error(
        "ebs_NestingGuard::ebs_NestingGuard( Kind kindA, const char* whatA ): objects "
        "are nested more than %i levels deep (reading %s)",
        ebs_MAX_OBJECT_NESTING, whatA != nullptr ? whatA : "");
  }
  ++depth;
}

ebs_NestingGuard::~ebs_NestingGuard() { --(kindE == FILES ? fileNestingG : objectNestingG); }

ebs_ObjectPtr ebs_loadNamedFile(const char* kindA, const ebs_String& pathA, const char* nameA,
                                const std::function<ebs_ObjectPtr()>& readA) {
  ebs_ReadScope scope;
  Read& read = readG;
  const char* name = nameA != nullptr ? nameA : "";
  std::string key = std::string(kindA) + '\n' + canonical(pathA);
  auto found = read.files.find(key);
  if (found != read.files.end()) {
    const LoadedFile& file = found->second;
    // The copy builds what the first load built: refused before it is made.
    ert_ReadBudget::check(file.objects, file.builtBytes, kLoadFunction, name);
    charge(read, file.loads, file.bytes, name);
    return file.object.null() ? ebs_ObjectPtr() : file.object->clone();
  }
  struct stat info;
  int64 bytes = stat(pathA.cStr(), &info) == 0 ? static_cast<int64>(info.st_size) : 0;
  int64 loadsBefore = read.loads;
  int64 bytesBefore = read.bytes;
  int64 objectsBefore = ert_ReadBudget::objects();
  int64 builtBytesBefore = ert_ReadBudget::bytes();
  charge(read, 1, bytes, name);
  ebs_ObjectPtr object = readA();
  LoadedFile file;
  file.loads = read.loads - loadsBefore;
  file.bytes = read.bytes - bytesBefore;
  file.objects = ert_ReadBudget::objects() - objectsBefore;
  file.builtBytes = ert_ReadBudget::bytes() - builtBytesBefore;
  // The copy is taken before anyone can change what was read.
  if (!object.null()) file.object = object->clone();
  read.files[key] = file;
  return object;
}
