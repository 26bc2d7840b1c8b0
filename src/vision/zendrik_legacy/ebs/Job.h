// The job framework and the data carrier of the basic module.
//
// - ebs_Job (class id 0x2b) and ebs_JobResult (0x2c): abstract; a job
//   computes a result object, possibly in parts.
// - ebs_Processor (0x2d) runs a job; ebs_CallbackProcessor (0x2e) runs it
//   through a plain function and a user pointer, which copies never share.
// - ebs_DataCarrier (0x11): the base of the data objects passed along the
//   processing pipeline, with a status word whose bit 31 is the ready bit.
#ifndef VISION_ZENDRIK_LEGACY_EBS_JOB_H_
#define VISION_ZENDRIK_LEGACY_EBS_JOB_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/Object.h"

class ebs_JobResult;

class ebs_Job : public ebs_Object {
 public:
  ~ebs_Job() override {}

  // -1 unless a job says otherwise.
  virtual double cost() const;
  // The class of the result the job produces.
  virtual ebs_ClassId resultPid() const = 0;
  // Raises ert_Error unless a job can be split.
  virtual void createPartialJob(int64 partA, int64 partsA, ebs_Job& jobA) const;
  virtual void createPartialResult(int64 partA, int64 partsA, ebs_JobResult& resultA) const = 0;
  // The whole job as its only part.
  virtual void createResult(ebs_JobResult& resultA) const;
  virtual void setPlugin(ebs_Object* pluginA);
};

class ebs_JobResult : public ebs_Object {
 public:
  ~ebs_JobResult() override {}

  virtual int64 jobId() const;
  virtual bool complete() const;
  virtual void clear() = 0;
  virtual void mergeTo(ebs_JobResult& targetA) const = 0;
  // mergeTo, then clear.
  virtual void migrateTo(ebs_JobResult& targetA);
};

class ebs_Processor : public ebs_Object {
 public:
  ebs_Processor() {}
  ebs_Processor(const ebs_Processor& processorA) : ert_RefCounter(), ebs_Object(processorA) {}
  explicit ebs_Processor(const ebs_Object& objectA) { *this = objectA; }
  ~ebs_Processor() override {}

  virtual ebs_Processor& operator=(const ebs_Processor& processorA);
  // Accepts ebs_Processor (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any processor.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  void free() override {}
  // The job's createResult; true.
  virtual bool process(const ebs_Job& jobA, ebs_JobResult& resultA) const;
};

class ebs_CallbackProcessor : public ebs_Processor {
 public:
  typedef bool (*Callback)(void* userA, const ebs_Job& jobA, ebs_JobResult* resultA);

  ebs_CallbackProcessor() : callbackE(nullptr), userE(nullptr) {}
  // Copies take no callback.
  ebs_CallbackProcessor(const ebs_CallbackProcessor& processorA)
      : ert_RefCounter(), ebs_Processor(processorA), callbackE(nullptr), userE(nullptr) {}
  explicit ebs_CallbackProcessor(const ebs_Object& objectA);
  ~ebs_CallbackProcessor() override {}

  // Assignments keep this processor's own callback and user pointer.
  virtual ebs_CallbackProcessor& operator=(const ebs_CallbackProcessor& processorA);
  ebs_Processor& operator=(const ebs_Processor& processorA) override;
  // Accepts ebs_CallbackProcessor (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // The class header, the version 1.00 (number only) and, in text, an empty
  // group "{" "}".
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  void init(void* userA, Callback callbackA) {
    userE = userA;
    callbackE = callbackA;
  }
  // The callback's answer; without a callback ert_Error.
  bool process(const ebs_Job& jobA, ebs_JobResult& resultA) const override;

 private:
  Callback callbackE;
  void* userE;
};

class ebs_DataCarrier : public ebs_Object {
 public:
  ebs_DataCarrier() {}
  // Raises ert_Error: carriers are copied by assignment.
  ebs_DataCarrier(const ebs_DataCarrier& carrierA);
  ~ebs_DataCarrier() override {}

  virtual ebs_DataCarrier& operator=(const ebs_DataCarrier& carrierA);
  // Accepts ebs_DataCarrier (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // Text "status = 0X..." and a newline; binary the 4-byte word.
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // The stored word with bit 30 set exactly when the ready bit (31) is clear.
  ebs_BitField status() const;
  void status(const ebs_BitField& statusA) { statusE = statusA; }
  // Whether the ready bit is set.
  virtual operator bool() const;

 protected:
  ebs_BitField statusE;
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_JOB_H_
