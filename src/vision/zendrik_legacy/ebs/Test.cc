/*
 * ebs_Test is a legacy object with no data beyond its class header and version record. Equality is
 * class identity alone, assignment and copying keep the default log stream eout, and log formats
 * printf-style text into a doubling buffer before writing it to the log stream and flushing.
 */
#include "vision/zendrik_legacy/ebs/Test.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

namespace {

// The class-id table entry that pid returns and that conversions check against.
const ebs_ClassId& testRow() { return ebs_classIdArrG[0x26]; }

constexpr int32 kTestVersion = 100;
// The formatter is retried with a doubled buffer only while it reports an
// error; beyond this size the text is dropped.
constexpr size_t kMaxLogBuffer = size_t{1} << 20;

}  // namespace

ebs_Test::ebs_Test() : logStreamE(&eout) {}

ebs_Test::ebs_Test(const ebs_Test& testA)
    : ert_RefCounter(), ebs_Object(testA), logStreamE(&eout) {}

ebs_Object& ebs_Test::operator=(const ebs_Object& objectA) {
  const ebs_Test* source = ebs_objectAs<ebs_Test>(objectA, testRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& ebs_Test::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), testRow());
  }
  return *this = *source;
}

bool ebs_Test::operator==(const ebs_Object& objectA) const { return objectA.pid().is(testRow()); }

const ebs_ClassId& ebs_Test::pid() const { return testRow(); }

esm_OutStream& ebs_Test::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kTestVersion, true);
  return outA;
}

esm_InStream& ebs_Test::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kTestVersion, true);
  return inA;
}

ebs_Test& ebs_Test::operator=(const ebs_Test&) { return *this; }

void ebs_Test::log(const char* formatA, ...) const {
  if (logStreamE == nullptr) return;
  std::vector<char> buffer(1024);
  for (;;) {
    va_list args;
    va_start(args, formatA);
    // Passing one byte less than the buffer size leaves a spare byte after the terminating NUL.
    int written = vsnprintf(buffer.data(), buffer.size() - 1, formatA, args);
    va_end(args);
    if (written >= 0) break;
    // Once the buffer reaches the cap and formatting still fails, the message is dropped.
    if (buffer.size() >= kMaxLogBuffer) return;
    buffer.resize(buffer.size() * 2);
  }
  logStreamE->write(buffer.data());
  esm_flush(*logStreamE);
}
