// The processor that a toolkit user gives to a clusterer for its jobs.
//
// A vtk_Processor owns a callback processor (plug()) connected to itself:
// vtk_Clusterer::setProcessor hands that object to a clusterer that
// supports external processing, and each job the clusterer hands over
// arrives in the virtual process() as a vtk_Job that borrows the job and a
// vtk_Result that shares the clusterer's result. The default computes the
// whole job; an override may compute it elsewhere (write the job, read a
// result back) or in parts. The processor must outlive the clusterer's use
// of it.
#ifndef VISION_ZENDRIK_LEGACY_VTK_PROCESSOR_H_
#define VISION_ZENDRIK_LEGACY_VTK_PROCESSOR_H_

#include "vision/zendrik_legacy/vtk/Job.h"

class ebs_CallbackProcessor;

class vtk_Processor {
 public:
  // Creates and connects the callback processor.
  vtk_Processor();
  // Its own connected callback processor, then operator=.
  vtk_Processor(const vtk_Processor& processorA);
  virtual ~vtk_Processor();

  // Assigns the callback processors; each stays connected to its own
  // vtk_Processor.
  virtual vtk_Processor& operator=(const vtk_Processor& processorA);
  // Computes the job into the result; returns whether it did. The default
  // computes the whole job as its only part (part 0 of 1) and returns true.
  // An override may leave the result handle sharing the clusterer's result
  // (filled in place), put another result of the same class into it (moved
  // into the clusterer's result afterwards) or empty it (the clusterer's
  // result is then cleared).
  virtual bool process(const vtk_Job& jobA, vtk_Result* resultPtrA) const;

  // The callback processor, the object a clusterer receives.
  ebs_Object* plug();

 private:
  ebs_CallbackProcessor* processorPtrE;
};

// The callback of every vtk_Processor: runs parentA's process() on the job
// and the result and brings the result handle's content into resultPtrA.
// A result of another class than resultPtrA's raises ert_Error "Result
// class id mismatch".
bool vtk_processorProcessCallback(void* parentA, const ebs_Job& jobA, ebs_JobResult* resultPtrA);

#endif  // VISION_ZENDRIK_LEGACY_VTK_PROCESSOR_H_
