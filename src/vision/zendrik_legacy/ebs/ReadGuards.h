// What bounds one read of legacy data: how deep objects and the files that
// data names may nest, and how much the named files may load.
//
// A read is everything a thread reads from the outermost ebs_ReadScope (or
// nesting guard) on; the scopes inside it join that read. Within a read a
// named file is read once for each way it is read (kindA below), by the
// path it resolves to: a later load of it gets a copy of the object read
// first. Every load counts against the read's budget as the file would if it
// were read anew, with all the loads its data made: past ebs_MAX_FILE_LOADS
// loads or ebs_MAX_FILE_LOAD_BYTES bytes of files the load raises ert_Error.
//
// The outermost scope also opens the thread's read budget (ert/ReadBudget.h)
// of what the data builds, at most ert_MAX_READ_OBJECTS objects and
// ert_MAX_READ_BYTES bytes of objects, copies included, and of what the read
// takes from its streams, at most ert_MAX_READ_INPUT_BYTES bytes. A later
// load of a file is refused before its copy is made when the copy would take
// the read past either limit of what is built, as the first load of the file
// built; the copy reads nothing.
//
// A caller that reads several pieces of data for one purpose (the modules of
// a detector, with every file they name) opens one scope around all of them,
// so that they share one budget and one set of files loaded.
//
// The files that data names through file references (ObjectRef.h) load when
// their objects are first used, after the read, unless a scope of the read
// asks for them at once: then each loads as its name is read, within the
// read and its budget, and what the read built never goes back to a file.
#ifndef VISION_ZENDRIK_LEGACY_EBS_READ_GUARDS_H_
#define VISION_ZENDRIK_LEGACY_EBS_READ_GUARDS_H_

#include <functional>

#include "vision/zendrik_legacy/ebs/ObjectPtr.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ert/Types.h"

constexpr int32 ebs_MAX_FILE_NESTING = 32;
constexpr int32 ebs_MAX_OBJECT_NESTING = 256;
constexpr int64 ebs_MAX_FILE_LOADS = 10000;
constexpr int64 ebs_MAX_FILE_LOAD_BYTES = int64(1) << 30;

class ebs_ReadScope {
 public:
  // When the files named through file references load: when first used, or
  // as their names are read (while this scope lives).
  enum NamedFiles { ON_FIRST_USE, AT_ONCE };

  // whatA, for the outermost scope, says what the read covers in its
  // refusals (ert_ReadBudget::open).
  explicit ebs_ReadScope(const char* whatA = nullptr, NamedFiles namedFilesA = ON_FIRST_USE);
  ebs_ReadScope(const ebs_ReadScope&) = delete;
  ebs_ReadScope& operator=(const ebs_ReadScope&) = delete;
  ~ebs_ReadScope();

  // Whether a scope of this thread's read asked for AT_ONCE.
  static bool loadsNamedFilesAtOnce();

 private:
  NamedFiles namedFilesE;
};

// While alive, counts one more level of nesting on this thread (inside a
// read); a level beyond the limit raises ert_Error naming whatA. Operations
// that load a file and then work on what it holds (collectivate, equality,
// copy) keep a guard for the whole operation, so that a file that names
// itself ends at the limit.
class ebs_NestingGuard {
 public:
  enum Kind { FILES, OBJECTS };
  ebs_NestingGuard(Kind kindA, const char* whatA);
  ebs_NestingGuard(const ebs_NestingGuard&) = delete;
  ebs_NestingGuard& operator=(const ebs_NestingGuard&) = delete;
  ~ebs_NestingGuard();

 private:
  ebs_ReadScope readE;
  Kind kindE;
};

// One load of the file at pathA (named nameA in the data) read as kindA:
// readA reads it and returns what it holds (null for nothing), unless the
// read has loaded pathA as kindA before, in which case a copy of what that
// load gave is returned. Raises ert_Error when the read's budget is spent.
ebs_ObjectPtr ebs_loadNamedFile(const char* kindA, const ebs_String& pathA, const char* nameA,
                                const std::function<ebs_ObjectPtr()>& readA);

#endif  // VISION_ZENDRIK_LEGACY_EBS_READ_GUARDS_H_
