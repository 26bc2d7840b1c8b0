/*
 * Connects each vtk_Processor to a callback processor object that it owns, so that a clusterer
 * calling that object reaches the virtual process(). vtk_processorProcessCallback wraps the
 * borrowed job and result in toolkit handles and runs the processor. It then copies into the
 * clusterer's result whatever the result handle holds afterwards.
 */
#include "vision/zendrik_legacy/vtk/Processor.h"

#include "vision/zendrik_legacy/ebs/Job.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"

vtk_Processor::vtk_Processor() : processorPtrE(new ebs_CallbackProcessor()) {
  processorPtrE->init(this, &vtk_processorProcessCallback);
}

vtk_Processor::vtk_Processor(const vtk_Processor& processorA)
    : processorPtrE(new ebs_CallbackProcessor()) {
  processorPtrE->init(this, &vtk_processorProcessCallback);
  *this = processorA;
}

vtk_Processor::~vtk_Processor() { delete processorPtrE; }

vtk_Processor& vtk_Processor::operator=(const vtk_Processor& processorA) {
  // Only the callback processors' state is assigned; each side keeps its own object, which plug()
  // hands out and the destructor deletes.
  if (this != &processorA) *processorPtrE = *processorA.processorPtrE;
  return *this;
}

bool vtk_Processor::process(const vtk_Job& jobA, vtk_Result* resultPtrA) const {
  jobA.createPartialResult(0, 1, resultPtrA);
  return true;
}

ebs_Object* vtk_Processor::plug() { return processorPtrE; }

bool vtk_processorProcessCallback(void* parentA, const ebs_Job& jobA, ebs_JobResult* resultPtrA) {
  static const char kSignature[] =
      "bool vtk_processorProcessCallback( void* parentA, const ebs_Job& jobA, "
      "ebs_JobResult* "
      "resultPtrA )";
  if (parentA == nullptr || resultPtrA == nullptr) {
    throw ert_Error("%s:\n%s == NULL\n", kSignature, parentA == nullptr ? "parentA" : "resultPtrA");
  }
  const vtk_Job job(&jobA);
  vtk_Result result(resultPtrA);
  const bool ok = static_cast<const vtk_Processor*>(parentA)->process(job, &result);
  // There are three cases: the handle still shares resultPtrA (nothing to do), it holds nothing
  // (the result is cleared), or it holds another object. That object must have the same class id
  // before its content migrates into resultPtrA.
  ebs_Object* held = result.ref()->ptr();
  if (held == nullptr) {
    resultPtrA->clear();
  } else if (held != resultPtrA) {
    if (held->pid().id() != resultPtrA->pid().id()) {
      throw ert_Error("%s:\nResult class id mismatch (%s (returned) vs. %s (expected))\n",
                      kSignature, held->pid().name(), resultPtrA->pid().name());
    }
    result.jobResult().migrateTo(*resultPtrA);
  }
  return ok;
}
