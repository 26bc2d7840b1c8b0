// Confined reading: data that crosses a process or storage boundary may hold
// only plain data objects.
//
// While an ebs_ConfinedRead lives, the reads of its thread are confined:
// ebs_ClassId::create refuses every class that the scope's predicate does not
// allow, and no file name may come from the data (a quoted name, a file
// reference that names a file, a list loaded from a file) nor any file be
// opened for it. Each refusal is an ert_Error naming the scope's reader.
// Scopes nest; the innermost decides.
#ifndef VISION_ZENDRIK_LEGACY_EBS_CONFINED_READ_H_
#define VISION_ZENDRIK_LEGACY_EBS_CONFINED_READ_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"

typedef bool (*ebs_ClassFilterFPtr)(const ebs_ClassId& classIdA);

class ebs_ConfinedRead {
 public:
  // whatA names the reader in the refusals.
  ebs_ConfinedRead(ebs_ClassFilterFPtr allowsA, const char* whatA);
  ebs_ConfinedRead(const ebs_ConfinedRead&) = delete;
  ebs_ConfinedRead& operator=(const ebs_ConfinedRead&) = delete;
  ~ebs_ConfinedRead();

  // Inside a scope: raises ert_Error for a class the scope does not allow.
  static void checkClass(const ebs_ClassId& classIdA);
  // Inside a scope: raises ert_Error for any file name taken from the data.
  static void checkFileName(const char* nameA);

 private:
  ebs_ClassFilterFPtr allowsE;
  const char* whatE;
  const ebs_ConfinedRead* outerE;
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_CONFINED_READ_H_
