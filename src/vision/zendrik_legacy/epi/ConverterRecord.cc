/*
 * Writes and reads the version line, the closing line and the rectangle fields that the converter
 * records share, each function branching on whether the stream is text or binary. Each reader must
 * run at the same point of the record as its writer. In binary the version is a bare int32, and
 * the closing line is neither written nor read.
 */
#include "vision/zendrik_legacy/epi/ConverterRecord.h"

#include <string>

#include "vision/zendrik_legacy/ebs/Version.h"

void epi_writeConverterVersion(esm_OutStream& outA, const ebs_ClassId& classIdA, int32 versionA,
                               const char* keyA) {
  if (outA.ascii()) {
    if (keyA != nullptr) {
      outA.write(keyA);
    } else {
      outA.write(classIdA.name());
      outA.write(" version = ");
    }
    ebs_Version(versionA).write(outA);
    outA.write('\n');
  } else {
    outA.write(versionA);
  }
}

int32 epi_readConverterVersion(esm_InStream& inA, const ebs_ClassId& classIdA, int32 versionA) {
  ebs_Version stored;
  if (inA.ascii()) {
    inA.check((std::string(classIdA.name()) + " version =").c_str());
    stored.read(inA);
  } else {
    int32 value = 0;
    inA.read(value);
    stored = ebs_Version(value);
  }
  // Before returning the stored value, a stored version newer than versionA is refused.
  ebs_Version(versionA).checkNewer(stored, classIdA);
  return stored.value();
}

void epi_writeConverterEnd(esm_OutStream& outA, const ebs_ClassId& classIdA) {
  if (!outA.ascii()) return;
  outA.write("#### END OF ");
  outA.write(classIdA.name());
  outA.write(" ####\n");
}

void epi_readConverterEnd(esm_InStream& inA) {
  if (inA.ascii()) esm_cws(inA);
}

void epi_writeRectField(esm_OutStream& outA, const char* keyA, const ets_FloatRect& rectA) {
  if (outA.ascii()) {
    outA.write(keyA);
    outA.write('\n');
  }
  rectA.writeData(outA);
  if (outA.ascii()) outA.write('\n');
}

void epi_readRectField(esm_InStream& inA, const char* keyA, ets_FloatRect& rectA) {
  if (inA.ascii()) inA.check(keyA);
  rectA.readData(inA);
}
