// ebs_Test (class id 0x26): the abstract base of the legacy library's
// self-tests. A test is an ordinary serialisable object whose fields are its
// parameters and whose run() exercises part of the library, raising ert_Error
// on the first failure. Tests report progress through log() to their log
// stream, the calling thread's standard output `eout` unless changed.
//
// Record after the class header: the version 1.00, number only; no fields.
#ifndef VISION_ZENDRIK_LEGACY_EBS_TEST_H_
#define VISION_ZENDRIK_LEGACY_EBS_TEST_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/Error.h"

class ebs_Test : public ebs_Object {
 public:
  ebs_Test();
  // The log stream is never copied: a copy logs to eout.
  ebs_Test(const ebs_Test& testA);
  ~ebs_Test() override {}

  // Accepts ebs_Test (or a class derived from it) through the virtual
  // operator=(const ebs_Test&).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any test.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Nothing to copy.
  virtual ebs_Test& operator=(const ebs_Test& testA);
  // Runs the test; the first failed check raises ert_Error.
  virtual void run() const = 0;

  // Formats the text (at most 1022 characters) and writes it to the log
  // stream, then flushes it; nothing without a log stream.
  void log(const char* formatA, ...) const ERT_PRINTF_FORMAT(2, 3);
  esm_OutStream* logStream() const { return logStreamE; }
  void logStream(esm_OutStream* streamA) { logStreamE = streamA; }

 private:
  esm_OutStream* logStreamE;
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_TEST_H_
