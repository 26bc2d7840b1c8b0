/*
 * Implements the toolkit's job and result handles on top of ebs_ObjectRef. A vtk_Job keeps two
 * fields in step: refPtrE holds an owned job or nothing, and jobPtrE points at the job in use,
 * which is either the object refPtrE holds or a caller's borrowed job while refPtrE stays empty.
 * operator= and read clear jobPtrE, put the new object into refPtrE and only then point jobPtrE at
 * it. A vtk_Result keeps only a reference; its reads go through take, which checks the class, and
 * mergeTo and migrateTo go through prepareTarget, which fills an empty target first. Legacy
 * ert_Error exceptions become vtk_Error through vtk_convertErrors or vtk_throwConverted, and
 * allocated blocks come from vtk_writeToNewBuffer.
 */
#include "vision/zendrik_legacy/vtk/Job.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/Job.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/vtk/JobBuffer.h"
#include "vision/zendrik_legacy/vtk/LoadedObject.h"

namespace {

// Fixed rows of the class table that asJob and asJobResult test objects against; these lookups run
// only after the registry is filled.
const ebs_ClassId& jobRow() { return ebs_classIdArrG[0x2B]; }
const ebs_ClassId& jobResultRow() { return ebs_classIdArrG[0x2C]; }

// The object as a job (a job result), or null.
ebs_Job* asJob(ebs_Object* objectA) {
  // Null passes through as null; otherwise ebs_objectAs yields null for an object that is not of
  // the row's class, and callers such as take and jobResult treat that null as a refusal.
  return objectA == nullptr ? nullptr : ebs_objectAs<ebs_Job>(*objectA, jobRow());
}

ebs_JobResult* asJobResult(ebs_Object* objectA) {
  return objectA == nullptr ? nullptr : ebs_objectAs<ebs_JobResult>(*objectA, jobResultRow());
}

// Shared by createPartialResult and prepareTarget, so both report a null target with the same text
// after their own signature.
const char kResultPtrIsNull[] = "%s:\nresultPtrA == NULL\n";

}  // namespace

// vtk_writeToNewBuffer allocates through this pointer rather than calling vtk_malloc directly, so
// the allocator can be swapped.
void* (*vtk_blockAllocatorG)(vtk_int64 sizeA) = &vtk_malloc;

// ---------------------------------------------------------------------------
// vtk_Job

vtk_Job::vtk_Job() : refPtrE(new ebs_ObjectRef()), jobPtrE(nullptr) {}

// Borrowing: refPtrE stays empty and jobPtrE addresses the caller's object. setPlugin tells the
// two cases apart by comparing jobPtrE with what refPtrE holds.
vtk_Job::vtk_Job(const ebs_Job* jobA) : refPtrE(new ebs_ObjectRef()), jobPtrE(jobA) {}

// The members are set to an empty reference and a null pointer before operator= runs, because
// operator= swaps into refPtrE and overwrites jobPtrE.
vtk_Job::vtk_Job(const vtk_Job& jobA) : refPtrE(new ebs_ObjectRef()), jobPtrE(nullptr) {
  *this = jobA;
}

// Deleting the reference frees an owned job; a borrowed job is reached only through jobPtrE, so it
// is not touched.
vtk_Job::~vtk_Job() { delete refPtrE; }

vtk_Job& vtk_Job::operator=(const vtk_Job& jobA) {
  if (this == &jobA) return *this;
  // The clone is built in a local reference first. If vtk_convertErrors throws, this handle keeps
  // its old job unchanged.
  ebs_ObjectRef copy;
  vtk_convertErrors(vtk_PLAIN, "vtk_Job& vtk_Job::operator=( const vtk_Job& jobA )", [&] {
    // The source's job in use is preferred, which is the only way to reach a borrowed job since
    // the source's reference is then empty; otherwise the source's reference is copied, which may
    // be empty.
    if (jobA.jobPtrE != nullptr) {
      copy = *jobA.jobPtrE;
    } else {
      copy = *jobA.refPtrE;
    }
  });
  jobPtrE = nullptr;
  refPtrE->swap(copy);
  // After the swap the old object sits in `copy` and is freed when this method returns. asJob
  // leaves jobPtrE null when the copy holds nothing or holds an object that is not a job.
  jobPtrE = asJob(refPtrE->ptr());
  return *this;
}

const ebs_Job& vtk_Job::job() const {
  // A default-constructed handle, and a handle whose read was refused, both reach this throw.
  if (jobPtrE == nullptr) {
    throw vtk_Error("%s:\nJob not defined or invalid.\n", "const ebs_Job& vtk_Job::job() const");
  }
  return *jobPtrE;
}

// No error conversion here, so an internal error raised by the job's cost reaches the caller as it
// is.
double vtk_Job::cost() const { return jobPtrE == nullptr ? -1.0 : jobPtrE->cost(); }

int vtk_Job::write(unsigned char** bufferPtrPtrA) const {
  // job() is called before any stream exists, so an empty handle fails with job()'s own message
  // even when write only measures.
  const ebs_Job& written = job();
  return vtk_writeToNewBuffer("int vtk_Job::write( unsigned char** bufferPtrPtrA ) const",
                              bufferPtrPtrA, [&](esm_OutStream& outA) { written.write(outA); });
}

void vtk_Job::read(const void* bufferPtrA, vtk_int64 bufferSizeA) {
  static const char kSignature[] =
      "void vtk_Job::read( const void* bufferPtrA, vtk_int64 bufferSizeA )";
  // Whatever happens below, the job this handle used is gone.
  jobPtrE = nullptr;
  // The old job is dropped before reading, so any refusal below leaves the handle with an empty
  // reference and a null pointer.
  refPtrE->free();
  ebs_ObjectRef loaded;
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] { vtk_readBlock(loaded, bufferPtrA, bufferSizeA); });
  // vtk_loadedAs throws with the signature when the block held no job or held a job of the wrong
  // class; in that case loaded is discarded and the handle stays empty.
  const ebs_Job& job = vtk_loadedAs<ebs_Job>(loaded, jobRow(), kSignature, nullptr);
  // The swap moves the held pointer and not the object, so `job` still addresses the object that
  // refPtrE now holds; the tests check that ref()->ptr() equals &job().
  refPtrE->swap(loaded);
  jobPtrE = &job;
}

void vtk_Job::createPartialResult(vtk_int64 partA, vtk_int64 partsA, vtk_Result* resultPtrA) const {
  static const char kSignature[] =
      "void vtk_Job::createPartialResult( vtk_int64 partA, vtk_int64 partsA, "
      "vtk_Result* "
      "resultPtrA ) const";
  // The job is checked before the target, so an empty job with a null target reports "This job is
  // empty.".
  if (jobPtrE == nullptr) throw vtk_Error("%s:\nThis job is empty.\n", kSignature);
  if (resultPtrA == nullptr) throw vtk_Error(kResultPtrIsNull, kSignature);
  // Only an empty target receives a new object of the job's resultPid class. A target that already
  // holds a result keeps its class, and the job's own createPartialResult may then refuse it.
  if (resultPtrA->ref()->empty()) {
    vtk_convertErrors(vtk_PLAIN, kSignature, [&] {
      ebs_ObjectRef created(jobPtrE->resultPid());
      resultPtrA->ref()->swap(created);
    });
  }
  // jobResult() throws here when the target holds an object that is not a job result, before the
  // job is asked to compute.
  ebs_JobResult& result = resultPtrA->jobResult();
  vtk_convertErrors(vtk_PLAIN, kSignature,
                    [&] { jobPtrE->createPartialResult(partA, partsA, result); });
}

void vtk_Job::setPlugin(ebs_Object* objectPtrA) {
  ebs_Job* owned = asJob(refPtrE->ptr());
  // A borrowing handle has an empty reference, so `owned` is null and the caller's job is never
  // changed. The second test also skips the case where jobPtrE no longer addresses the held
  // object.
  if (owned == nullptr || owned != jobPtrE) return;
  vtk_convertErrors(vtk_PLAIN, "void vtk_Job::setPlugin( ebs_Object* objectPtrA )",
                    [&] { owned->setPlugin(objectPtrA); });
}

// ---------------------------------------------------------------------------
// vtk_Result

vtk_Result::vtk_Result() : refPtrE(new ebs_ObjectRef()) {}

vtk_Result::vtk_Result(ebs_JobResult* resultA) : refPtrE(new ebs_ObjectRef()) {
  // Wrapping the pointer in ebs_ObjectPtr adds one count to the result, which the tests see rise
  // from 1 to 2, so the caller's object and the handle share it.
  if (resultA != nullptr) refPtrE->objectPtr(ebs_ObjectPtr(resultA));
}

vtk_Result::vtk_Result(const vtk_Result& resultA) : refPtrE(new ebs_ObjectRef()) {
  *this = resultA;
}

vtk_Result::~vtk_Result() { delete refPtrE; }

vtk_Result& vtk_Result::operator=(const vtk_Result& resultA) {
  if (this == &resultA) return *this;
  // The clone is built before the swap, so a failure leaves this handle as it was; an empty source
  // yields an empty copy.
  ebs_ObjectRef copy;
  vtk_convertErrors(vtk_PLAIN, "vtk_Result& vtk_Result::operator=( const vtk_Result& resultA )",
                    [&] { copy = *resultA.refPtrE; });
  refPtrE->swap(copy);
  return *this;
}

const ebs_JobResult& vtk_Result::jobResult() const {
  // Null both when the reference is empty and when it holds an object that is not a job result.
  const ebs_JobResult* result = asJobResult(refPtrE->ptr());
  if (result == nullptr) {
    throw vtk_Error("%s:\nResult not defined or invalid.\n",
                    "const ebs_JobResult& vtk_Result::jobResult() const");
  }
  return *result;
}

ebs_JobResult& vtk_Result::jobResult() {
  ebs_JobResult* result = asJobResult(refPtrE->ptr());
  if (result == nullptr) {
    throw vtk_Error("%s:\nResult not defined or invalid.\n",
                    "ebs_JobResult& vtk_Result::jobResult()");
  }
  return *result;
}

// The emptiness test comes first, so an empty handle answers 0 instead of the throw from
// jobResult().
vtk_int64 vtk_Result::jobId() const { return refPtrE->empty() ? 0 : jobResult().jobId(); }

bool vtk_Result::complete() const { return !refPtrE->empty() && jobResult().complete(); }

void vtk_Result::write(const char* fileA) const {
  vtk_convertErrors(vtk_PLAIN, "void vtk_Result::write( const char* fileA ) const",
                    [&] { refPtrE->write(fileA, esm_IO_ASCII); });
}

vtk_int64 vtk_Result::write(unsigned char* bufferPtrA, vtk_int64 bufferSizeA) const {
  return vtk_convertErrors(vtk_PLAIN,
                           "vtk_int64 vtk_Result::write( unsigned char* "
                           "bufferPtrA, vtk_int64 bufferSizeA ) const",
                           [&] {
                             // The stream writes into the caller's block of bufferSizeA bytes; a
                             // block too small raises esm_BoundsError, which is wrapped with the
                             // signature.
                             esm_OutMemStream out(bufferPtrA, bufferSizeA, esm_IO_BINARY);
                             refPtrE->write(out);
                             return out.size();
                           });
}

int vtk_Result::write(unsigned char** bufferPtrPtrA) const {
  return vtk_writeToNewBuffer("int vtk_Result::write( unsigned char** bufferPtrPtrA ) const",
                              bufferPtrPtrA, [&](esm_OutStream& outA) { refPtrE->write(outA); });
}

void vtk_Result::take(ebs_ObjectRef& loadedA, const char* signatureA, const char* fileA) {
  // Freed before the check, so a refusal leaves the handle empty rather than holding its previous
  // result.
  refPtrE->free();
  // An empty reference passes and empties the handle; only a held object of another class is
  // refused, named by its class in the message.
  if (!loadedA.empty() && asJobResult(loadedA.ptr()) == nullptr) {
    if (fileA != nullptr) {
      throw vtk_Error("%s:\nInvalid object (%s) in file '%s'\n", signatureA,
                      loadedA.ptr()->pid().name(), fileA);
    }
    throw vtk_Error("%s:\nInvalid object (%s)\n", signatureA, loadedA.ptr()->pid().name());
  }
  refPtrE->swap(loadedA);
}

void vtk_Result::read(const char* fileA) {
  static const char kSignature[] = "void vtk_Result::read( const char* fileA )";
  // A null name is replaced by an empty string so that loaded.read and the refusal message always
  // receive a string.
  const char* file = fileA == nullptr ? "" : fileA;
  ebs_ObjectRef loaded;
  try {
    loaded.read(file);
  } catch (const ert_Error& errorA) {
    // On a failed read the old result is dropped before the converted error is thrown, so it
    // matches the refusals in take.
    refPtrE->free();
    vtk_throwConverted(vtk_PLAIN, kSignature, errorA.msg());
  }
  take(loaded, kSignature, file);
}

void vtk_Result::read(const void* bufferPtrA, vtk_int64 bufferSizeA) {
  static const char kSignature[] =
      "void vtk_Result::read( const void* bufferPtrA, vtk_int64 bufferSizeA )";
  ebs_ObjectRef loaded;
  try {
    vtk_readBlock(loaded, bufferPtrA, bufferSizeA);
  } catch (const ert_Error& errorA) {
    refPtrE->free();
    vtk_throwConverted(vtk_PLAIN, kSignature, errorA.msg());
  }
  take(loaded, kSignature, nullptr);
}

void vtk_Result::clear() {
  // Nothing to clear on an empty handle. Otherwise the object itself is cleared, so every handle
  // that shares it sees the change.
  if (refPtrE->empty()) return;
  ebs_JobResult& result = jobResult();
  vtk_convertErrors(vtk_PLAIN, "void vtk_Result::clear()", [&] { result.clear(); });
}

ebs_JobResult& vtk_Result::prepareTarget(vtk_Result* resultPtrA, const char* signatureA) const {
  // This handle is checked before the target pointer. An empty target then receives a new object
  // of this result's own class (pid), not a class chosen by a job.
  if (refPtrE->empty()) throw vtk_Error("%s:\nThis result is empty.\n", signatureA);
  if (resultPtrA == nullptr) throw vtk_Error(kResultPtrIsNull, signatureA);
  const ebs_JobResult& source = jobResult();
  if (resultPtrA->refPtrE->empty()) {
    vtk_convertErrors(vtk_PLAIN, signatureA, [&] {
      ebs_ObjectRef created(source.pid());
      resultPtrA->refPtrE->swap(created);
    });
  }
  return resultPtrA->jobResult();
}

void vtk_Result::mergeTo(vtk_Result* resultPtrA) const {
  static const char kSignature[] = "void vtk_Result::mergeTo( vtk_Result* resultPtrA ) const";
  ebs_JobResult& target = prepareTarget(resultPtrA, kSignature);
  const ebs_JobResult& source = jobResult();
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] { source.mergeTo(target); });
}

void vtk_Result::migrateTo(vtk_Result* resultPtrA) {
  static const char kSignature[] = "void vtk_Result::migrateTo( vtk_Result* resultPtrA )";
  ebs_JobResult& target = prepareTarget(resultPtrA, kSignature);
  ebs_JobResult& source = jobResult();
  // Moving a result into itself would only empty it.
  if (&target == &source) return;
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] { source.migrateTo(target); });
}
