// Jobs, job results and the thread objects of the clustering module.
//
// The distributed clusterer obtains its similarity table through a job: a
// description of the table (working set with templates and relator,
// threshold, the clustering operation it serves, and which part of a split
// it covers) that a processor may write to a stream, split, run elsewhere
// part by part and merge back.
//
// - vcr_DistributedClustererJob (0x43100B): its id is a digest of
//   everything that determines the table, so that results can be matched to
//   it. A job made by create() works on the caller's working set; a job read
//   from a stream or assigned owns a copy of the working set, its templates
//   and its relator.
// - vcr_DistributedClustererJobResult (0x43100A): the rows computed for a
//   job (a vcr_ClustererCache, possibly the caller's) with the job's id and
//   operation; partial results merge into a whole.
// - vcr_Thread (0x431001), vcr_ThreadPool (0x431002): no thread is ever
//   started; a pool runs its work on the caller's thread as part 0 of 1.
//
// Records (short version header 1.00, text in "{" "}" with keys in any
// order): the job "job id", "function name" (quoted), "cue info base" (the
// working set) followed by one object reference per record holding its
// template, "relator" (reference), "thr", "threads", "job part", "job
// parts"; the result "job id", "function name", "cache" (the table's
// record); the thread "id", "pool size"; the pool nothing. A job read from
// a stream must hold a cue per record, an evc_Relator, a consistent working
// set and a part within 0 ... parts - 1 (parts at least 1).
#ifndef VISION_ZENDRIK_LEGACY_VCR_JOB_H_
#define VISION_ZENDRIK_LEGACY_VCR_JOB_H_

#include "vision/zendrik_legacy/ebs/Job.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/vcr/CueInfo.h"
#include "vision/zendrik_legacy/vcr/SimCache.h"

class vcr_Thread : public ebs_Object {
 public:
  vcr_Thread() {}
  vcr_Thread(const vcr_Thread& threadA) : ert_RefCounter(), ebs_Object(threadA) { *this = threadA; }
  explicit vcr_Thread(const ebs_Object& objectA) { *this = objectA; }
  ~vcr_Thread() override {}

  // Accepts vcr_Thread only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcr_Thread.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Does nothing.
  virtual void main() {}
  // Copies id and pool size.
  virtual vcr_Thread& operator=(const vcr_Thread& threadA);

  void id(int32 idA) { idE = idA; }
  int32 id() const { return idE; }
  void poolSize(int32 sizeA) { poolSizeE = sizeA; }
  int32 poolSize() const { return poolSizeE; }
  // Do nothing.
  void closeWorker() {}
  void triggerCallback(vcr_Callback&) {}
  void waitCallback() {}

 private:
  int32 idE = 0;
  int32 poolSizeE = 0;
};

class vcr_ThreadPool : public ebs_Object {
 public:
  vcr_ThreadPool() {}
  vcr_ThreadPool(const vcr_ThreadPool& poolA) : ert_RefCounter(), ebs_Object(poolA) {}
  explicit vcr_ThreadPool(const ebs_Object& objectA) { *this = objectA; }
  ~vcr_ThreadPool() override {}

  // Accepts vcr_ThreadPool only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcr_ThreadPool.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the threads.
  void free() override { threadsE.free(); }

  // Does nothing.
  virtual vcr_ThreadPool& operator=(const vcr_ThreadPool& poolA);

  // Calls the callback once, with part 0 of 1, on the caller's thread.
  void run(vcr_Callback& callbackA, int32 threadsA);
  int32 threads() const { return threadsE.size(); }

 private:
  ert_TmplArr<vcr_Thread> threadsE;
};

class vcr_DistributedClustererJob : public ebs_Job {
 public:
  vcr_DistributedClustererJob() {}
  // create(...) on a new job.
  vcr_DistributedClustererJob(float thrA, const vcr_CueInfoBase& baseA, const ebs_String& functionA,
                              vcr_ThreadPool& poolA, int32 threadsA);
  vcr_DistributedClustererJob(const vcr_DistributedClustererJob& jobA);
  explicit vcr_DistributedClustererJob(const ebs_Object& objectA) { *this = objectA; }
  ~vcr_DistributedClustererJob() override {}

  // Accepts vcr_DistributedClustererJob only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Refuses a job it could not run (see the header comment); the job then
  // has no working set.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Records² / job parts; -1 without a working set.
  double cost() const override;
  ebs_ClassId resultPid() const override;
  // jobA (a vcr_DistributedClustererJob) becomes a copy of this job
  // covering part partA of partsA of it; a part outside 0 ... partsA - 1,
  // partsA below 1, or a part count beyond int64 raise ert_Error.
  void createPartialJob(int64 partA, int64 partsA, ebs_Job& jobA) const override;
  // Computes the rows of part partA of partsA of this job into resultA (a
  // vcr_DistributedClustererJobResult).
  void createPartialResult(int64 partA, int64 partsA, ebs_JobResult& resultA) const override;
  void createResult(ebs_JobResult& resultA) const override;
  // Gives a relator that needs a parent the plugin as parent.
  void setPlugin(ebs_Object* pluginA) override;

  // The working set (own copy), templates (deep), relator, threshold,
  // thread count, id, function and part; not the thread pool.
  virtual vcr_DistributedClustererJob& operator=(const vcr_DistributedClustererJob& jobA);
  virtual int64 jobId() const { return jobIdE; }

  // Sets the id and the operation, releases the own working set, templates
  // and relator, and works on baseA with poolA from then on.
  void create(float thrA, const vcr_CueInfoBase& baseA, const ebs_String& functionA,
              vcr_ThreadPool& poolA, int32 threadsA);
  // The own working set (ert_Error when there is none).
  vcr_CueInfoBase& cueInfoBase();
  const ebs_String& functionName() const { return functionNameE; }
  float thr() const { return thrE; }
  int32 threads() const { return threadsE; }
  int64 jobPart() const { return jobPartE; }
  int64 jobParts() const { return jobPartsE; }
  // The working set the job works on, or null.
  const vcr_CueInfoBase* base() const { return basePtrE; }

 private:
  // The working set, or the "not defined" error.
  const vcr_CueInfoBase& workingSet() const;
  // The own working set's records point at the own templates, and it at
  // the own relator.
  void pointAtOwnCopies();

  int64 jobIdE = 0;
  ebs_String functionNameE;
  float thrE = 0.0f;
  int32 threadsE = 0;
  int64 jobPartE = 0;
  int64 jobPartsE = 1;
  ebs_ObjectRef cueInfoBaseRefE;
  ebs_ObjectArr cuesE;
  ebs_ObjectRef relatorE;
  mutable vcr_ThreadPool ownThreadPoolE;
  vcr_ThreadPool* threadPoolPtrE = nullptr;
  const vcr_CueInfoBase* basePtrE = nullptr;
  // The parent given to a relator that needs one (not owned).
  ebs_Object* pluginE = nullptr;
};

class vcr_DistributedClustererJobResult : public ebs_JobResult {
 public:
  // A result on a new empty table.
  vcr_DistributedClustererJobResult();
  // A cleared result on the caller's table, which the caller keeps.
  explicit vcr_DistributedClustererJobResult(vcr_ClustererCache& tableA);
  vcr_DistributedClustererJobResult(const vcr_DistributedClustererJobResult& resultA);
  explicit vcr_DistributedClustererJobResult(const ebs_Object& objectA);
  ~vcr_DistributedClustererJobResult() override {}

  // Accepts vcr_DistributedClustererJobResult only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Reads the table's record into the existing table.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  int64 jobId() const override { return jobIdE; }
  bool complete() const override { return table().complete(); }
  // Empties the table (filters kept); job id 0, no function name.
  void clear() override;
  // Merges a copy of this result's rows into targetA (a result of the same
  // job, or one without a job yet, which takes this one's id and name).
  void mergeTo(ebs_JobResult& targetA) const override;
  // The same with this result's rows themselves; this result is cleared.
  void migrateTo(ebs_JobResult& targetA) override;

  // Id, function name and the other result's table copied into this
  // result's table.
  virtual vcr_DistributedClustererJobResult& operator=(
      const vcr_DistributedClustererJobResult& resultA);

  void jobId(int64 idA) { jobIdE = idA; }
  const ebs_String& functionName() const { return functionNameE; }
  void functionName(const ebs_String& nameA) { functionNameE = nameA; }
  const vcr_ClustererCache& table() const {
    return static_cast<const vcr_ClustererCache&>(*cacheE.ptr());
  }
  vcr_ClustererCache& table() { return static_cast<vcr_ClustererCache&>(*cacheE.ptr()); }

 private:
  // The target as a result of this job (its id and name taken when it has
  // none); the refusals of mergeTo.
  vcr_DistributedClustererJobResult& combinable(ebs_JobResult& targetA) const;

  int64 jobIdE = 0;
  ebs_String functionNameE;
  ebs_ObjectRef cacheE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCR_JOB_H_
