// A job and its result for the tests of the toolkit's recognition handles,
// in a test library of their own (index 0x1A, code "au"), beside the test
// relators (TestRelators.h).
//
// eau_SumJob sums the numbers 1 ... count; part p of n takes the numbers
// whose remainder modulo n is p, and its eau_SumResult is complete when it
// holds every number once. eau_init() starts the toolkit and plants both
// test libraries, once per test program.
#ifndef VISION_ZENDRIK_LEGACY_VTK_CLUSTER_TEST_OBJECTS_H_
#define VISION_ZENDRIK_LEGACY_VTK_CLUSTER_TEST_OBJECTS_H_

#include <cstdlib>
#include <string>
#include <vector>

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/Job.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vcv/SdkCue.h"
#include "vision/zendrik_legacy/vmm/WgtModelManager.h"
#include "vision/zendrik_legacy/vtk/TestRelators.h"

// The function-local static array gives one table for the whole program; rows 1 and 2 match the
// pid() of the job and of the result and the ids handled in eau_create.
inline ebs_ClassId* eau_classIdArr() {
  static ebs_ClassId rowsG[] = {
      ebs_ClassId(0x1A000, "eau_NoClass", "eau_NoClass"),
      ebs_ClassId(0x1A001, "eau_SumJob", "ebs_Job"),
      ebs_ClassId(0x1A002, "eau_SumResult", "ebs_JobResult"),
  };
  return rowsG;
}

class eau_SumResult : public ebs_JobResult {
 public:
  const ebs_ClassId& pid() const override { return eau_classIdArr()[2]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    // The reference dynamic_cast throws std::bad_cast when objectA is of another class.
    const auto& other = dynamic_cast<const eau_SumResult&>(objectA);
    idE = other.idE;
    countE = other.countE;
    sumE = other.sumE;
    valuesE = other.valuesE;
    return *this;
  }
  using ebs_Object::read;
  using ebs_Object::write;
  // read must take the fields back in the same order, and under the same short header version 100,
  // as write puts them out.
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_writeShortHeader(outA, *this, 100);
    ebs_writeField(outA, "id = ", idE);
    ebs_writeField(outA, "count = ", countE);
    ebs_writeField(outA, "sum = ", sumE);
    ebs_writeField(outA, "values = ", valuesE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_readShortHeader(inA, *this, 100);
    ebs_readField(inA, "id =", idE);
    ebs_readField(inA, "count =", countE);
    ebs_readField(inA, "sum =", sumE);
    ebs_readField(inA, "values =", valuesE);
    return inA;
  }
  int64 jobId() const override { return idE; }
  // Example: for count 5, the parts holding {1, 3, 5} and {2, 4} add up to 5 values, so the merged
  // result is complete; a count of 0 is never complete.
  bool complete() const override { return countE > 0 && valuesE == countE; }
  void clear() override { idE = countE = sumE = valuesE = 0; }
  // A target with id 0, as after clear, takes on this job's id; the count is overwritten while the
  // sum and the number of values add up.
  void mergeTo(ebs_JobResult& targetA) const override {
    auto* target = dynamic_cast<eau_SumResult*>(&targetA);
    if (target == nullptr) throw ert_Error("eau_SumResult::mergeTo: not a sum result");
    if (target->idE != 0 && target->idE != idE)
      throw ert_Error("eau_SumResult::mergeTo: other job");
    target->idE = idE;
    target->countE = countE;
    target->sumE += sumE;
    target->valuesE += valuesE;
  }

  int64 idE = 0;
  int64 countE = 0;
  int64 sumE = 0;
  int64 valuesE = 0;
};

class eau_SumJob : public ebs_Job {
 public:
  eau_SumJob() {}
  eau_SumJob(int64 idA, int64 countA) : idE(idA), countE(countA) {}
  const ebs_ClassId& pid() const override { return eau_classIdArr()[1]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    const auto& other = dynamic_cast<const eau_SumJob&>(objectA);
    idE = other.idE;
    countE = other.countE;
    return *this;
  }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_writeShortHeader(outA, *this, 100);
    ebs_writeField(outA, "id = ", idE);
    ebs_writeField(outA, "count = ", countE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_readShortHeader(inA, *this, 100);
    ebs_readField(inA, "id =", idE);
    ebs_readField(inA, "count =", countE);
    return inA;
  }
  double cost() const override { return static_cast<double>(countE); }
  ebs_ClassId resultPid() const override { return eau_classIdArr()[2]; }
  // Example: count 5 with two parts gives part 1 the numbers 1, 3 and 5 (sum 9, 3 values) and part
  // 0 the numbers 2 and 4 (sum 6, 2 values).
  void createPartialResult(int64 partA, int64 partsA, ebs_JobResult& resultA) const override {
    if (partsA < 1 || partA < 0 || partA >= partsA) throw ert_Error("eau_SumJob: bad part");
    eau_SumResult part;
    part.idE = idE;
    part.countE = countE;
    for (int64 i = 1; i <= countE; ++i) {
      if (i % partsA != partA) continue;
      part.sumE += i;
      ++part.valuesE;
    }
    // Merges into resultA instead of overwriting it, so resultA must be an eau_SumResult that is
    // empty or already holds this job.
    part.mergeTo(resultA);
  }
  void setPlugin(ebs_Object* pluginA) override { pluginE = pluginA; }

  int64 idE = 0;
  int64 countE = 0;
  ebs_Object* pluginE = nullptr;
};

// Only the job and result ids are built here; any other id goes to ebs_refuseCreation with the
// three-row table and row 0 listed as not creatable.
inline ebs_Object* eau_create(uint32 classIdA) {
  if (classIdA == 0x1A001) return new eau_SumJob();
  if (classIdA == 0x1A002) return new eau_SumResult();
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* eau_create( uint32 classIdA )", eau_classIdArr(), 3, notCreatable,
                     1, classIdA);
}

inline void eau_init() {
  // The initialiser of a function-local static runs once, however often eau_init is called; the
  // test relators are registered before library 0x1A.
  static const bool started = [] {
    eai_registerTestRelators();
    ebs_registerLib(0x1A, eau_classIdArr(), 3, &eau_create);
    return true;
  }();
  (void)started;
}

// The record of a weighted model manager that relates templates with the
// word relator (none without relatorA), in the encoding.
inline std::string eau_managerRecord(esm_IOType ioTypeA, bool relatorA = true) {
  vmm_WgtModelManager manager;
  // The word relator is set only when relatorA is true.
  if (relatorA) manager.setRelator(vcv_SdkCueRelator(eai_WordRelator()));
  return ebs_recordOf(manager, ioTypeA);
}

#endif  // VISION_ZENDRIK_LEGACY_VTK_CLUSTER_TEST_OBJECTS_H_
