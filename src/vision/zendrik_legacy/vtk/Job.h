// Jobs and job results of the toolkit's external processing.
//
// A clusterer that supports external processing hands its work as jobs
// (ebs_Job) to a processor, and each job fills a job result
// (ebs_JobResult). vtk_Job and vtk_Result let a toolkit user take part:
// compute a job in parts, write jobs and results to memory or files (to
// compute them elsewhere), read them back and merge partial results. The
// processor that receives the jobs is vtk_Processor (Processor.h).
//
// - vtk_Job works on a job it borrows (constructed from a job, which the
//   caller keeps alive and unchanged) or on a job it owns (read, or copied
//   from another handle: a copy always owns its job).
// - vtk_Result holds a result through a counted reference: a result handed
//   in by pointer is shared, not copied; a copy of the handle clones it.
//
// Serialised forms: a job is the job object itself (class header and data)
// as a binary object stream; a result is an object reference that holds
// the result or marks an empty handle, as text in a file and as binary in
// memory. Both readers recognise text and binary.
//
// Errors are vtk_Error whose text begins with the operation's signature;
// internal errors of the legacy classes are wrapped as "<signature>:\n<internal
// message>", except that cost(), jobId() and complete() let them pass.
#ifndef VISION_ZENDRIK_LEGACY_VTK_JOB_H_
#define VISION_ZENDRIK_LEGACY_VTK_JOB_H_

#include "vision/zendrik_legacy/vtk/Error.h"

class ebs_Job;
class ebs_JobResult;
class ebs_Object;
class ebs_ObjectRef;
class vtk_Result;

class vtk_Job {
 public:
  // No job.
  vtk_Job();
  // Borrows jobA (no copy).
  explicit vtk_Job(const ebs_Job* jobA);
  // An owning copy of the other's job.
  vtk_Job(const vtk_Job& jobA);
  // Deletes an owned job; a borrowed one is not touched.
  virtual ~vtk_Job();

  // Owns a clone of the other's job in use (or of the object its reference
  // holds), or nothing.
  virtual vtk_Job& operator=(const vtk_Job& jobA);

  ebs_ObjectRef* ref() { return refPtrE; }
  const ebs_ObjectRef* ref() const { return refPtrE; }
  // The job in use; vtk_Error "Job not defined or invalid." without one.
  const ebs_Job& job() const;
  // The job's cost; -1.0 without a job.
  double cost() const;

  // Writes the job in use in binary form; when bufferPtrPtrA is not null,
  // stores there a new block from vtk_malloc holding it (freed by the caller
  // with vtk_free). Returns the size in bytes.
  int write(unsigned char** bufferPtrPtrA) const;
  // Reads a job from a block of bufferSizeA bytes (text or binary); the
  // handle then owns it. A block holding no job, or an object that is not
  // a job, raises vtk_Error and leaves the handle without a job.
  void read(const void* bufferPtrA, vtk_int64 bufferSizeA);
  // Computes part partA (from 0) of partsA parts of the job into the result
  // handle; an empty handle first receives a new result of the job's result
  // class.
  void createPartialResult(vtk_int64 partA, vtk_int64 partsA, vtk_Result* resultPtrA) const;
  // Hands the object to an owned job's setPlugin; a borrowed job, or none,
  // is left alone.
  void setPlugin(ebs_Object* objectPtrA);

 private:
  ebs_ObjectRef* refPtrE;
  const ebs_Job* jobPtrE;
};

class vtk_Result {
 public:
  // Empty.
  vtk_Result();
  // Shares resultA (one more count of it); null leaves the handle empty.
  explicit vtk_Result(ebs_JobResult* resultA);
  // A clone of the other's result.
  vtk_Result(const vtk_Result& resultA);
  virtual ~vtk_Result();

  // A clone of the other's result (an empty handle empties this one).
  virtual vtk_Result& operator=(const vtk_Result& resultA);

  ebs_ObjectRef* ref() { return refPtrE; }
  const ebs_ObjectRef* ref() const { return refPtrE; }
  // The held result; vtk_Error "Result not defined or invalid." when the
  // handle is empty or holds no job result.
  const ebs_JobResult& jobResult() const;
  ebs_JobResult& jobResult();
  // The result's job id and completeness; 0 and false when empty.
  vtk_int64 jobId() const;
  bool complete() const;

  // Writes the reference as text to the file (created or truncated).
  void write(const char* fileA) const;
  // Writes the reference in binary form into the caller's block; returns the
  // bytes written. A block too small raises vtk_Error.
  vtk_int64 write(unsigned char* bufferPtrA, vtk_int64 bufferSizeA) const;
  // As vtk_Job::write, for the reference.
  int write(unsigned char** bufferPtrPtrA) const;
  // Reads a reference from the file (opened under the name passed) or the
  // block, text or binary. An empty reference leaves the handle empty; an
  // object that is not a job result raises vtk_Error and leaves it empty.
  void read(const char* fileA);
  void read(const void* bufferPtrA, vtk_int64 bufferSizeA);
  // Empties the held result (not the handle); an empty handle stays empty.
  void clear();
  // Merges this result into the target handle, which first receives a new
  // result of this result's class when empty. This handle must hold a
  // result and the target must not be null.
  void mergeTo(vtk_Result* resultPtrA) const;
  // The same, then this result is emptied; a target that shares this
  // handle's result is left as it is.
  void migrateTo(vtk_Result* resultPtrA);

 private:
  // Takes the reference just read, or raises the refusal (and stays empty).
  void take(ebs_ObjectRef& loadedA, const char* signatureA, const char* fileA);
  // The target for mergeTo and migrateTo, filled with a new result of this
  // result's class when empty.
  ebs_JobResult& prepareTarget(vtk_Result* resultPtrA, const char* signatureA) const;

  ebs_ObjectRef* refPtrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTK_JOB_H_
