/*
 * Writes and reads the version header that follows a class header. Binary is a bare int32. Text
 * is, unless the short form is chosen, the class name and " version = ", then the number as
 * "%i.%02i" and a newline. The reader reads the number as a float and scales it by 100, so "1.5"
 * gives 150, which differs from ebs_Version's reader. It refuses a negative or non-numeric value
 * through parseError, and any version above the class's with ert_Error, naming the file when the
 * stream has one.
 */
#include "vision/zendrik_legacy/ebs/VersionHeader.h"

#include <cmath>
#include <cstdio>

void ebs_version(esm_OutStream& outA, const ebs_ClassId& classIdA, int32 versionA, bool shortA) {
  if (!outA.ascii()) {
    outA.write(versionA);
    return;
  }
  if (!shortA) {
    outA.write(classIdA.name());
    outA.write(" version = ");
  }
  char number[32];
  // Example: 101 gives "1.01", and 7 gives "0.07".
  snprintf(number, sizeof(number), "%i.%02i", versionA / 100, versionA % 100);
  outA.write(number);
  outA.write('\n');
}

int32 ebs_version(esm_InStream& inA, const ebs_ClassId& classIdA, int32 versionA, bool shortA) {
  int32 version = 0;
  if (inA.ascii()) {
    if (!shortA) {
      inA.check(classIdA.name());
      inA.check("version =");
    }
    float number = 0;
    inA.read(number);
    // Rounding absorbs float error: "1.01" reads as about 1.00999999, which gives 100.999999 + 0.5
    // and floors to 101.
    double scaled = std::floor(static_cast<double>(number) * 100 + 0.5);
    // Not a number, or negative: refused below. A number beyond every
    // version is refused as a newer version.
    version = !(scaled >= 0) ? -1 : scaled > 2147483647.0 ? 2147483647 : static_cast<int32>(scaled);
  } else {
    inA.read(version);
  }
  // Binary input can be negative directly; both forms pass through this check.
  if (version < 0) {
    inA.parseError(
        "int32 ebs_version( ebs_InStream& inA, const ebs_ClassId& cidA, int32 versionA ):\nreading "
        "stream data into class '%s'\nversion number is negative or not a number",
        classIdA.name());
  }
  if (version > versionA) {
    // A file-backed stream gets a message naming the file; any other stream gets the stream-data
    // wording.
    if (inA.file() != nullptr) {
      throw ert_Error("int32 ebs_version( ebs_InStream& inA, const ebs_ClassId& cidA, int32 versionA "
                      "):\nreading file '%s' into class '%s'\nversion number '%i' of file is newer "
                      "than version number '%i' of class",
                      inA.file(), classIdA.name(), version, versionA);
    }
    throw ert_Error("int32 ebs_version( ebs_InStream& inA, const ebs_ClassId& cidA, int32 versionA "
                    "):\nreading stream data into class '%s'\nversion number '%i' of stream data is "
                    "newer than version number '%i' of class",
                    classIdA.name(), version, versionA);
  }
  return version;
}
