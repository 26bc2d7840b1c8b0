// Templates, a relator and a job for the tests of the toolkit's
// recognition handles, in a test library of their own (index 0x1B, code
// "ai").
//
// A test template of n words is typed by hand in the external template
// form: word 0 the size in bytes, word 1 a class id, word 2 a value, word 3
// the format id, zeros, and a last word that makes the 32-bit sum of all
// words 0xFFFFFFFF. eai_WordRelator relates two templates by their values:
// 1 - |value1 - value2| / 100. eai_SumJob sums the numbers 1 ... count;
// part p of n takes the numbers whose remainder modulo n is p, and its
// eai_SumResult is complete when it holds every number once.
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
#include "vision/zendrik_legacy/evc/Cue.h"
#include "vision/zendrik_legacy/vcv/SdkCue.h"
#include "vision/zendrik_legacy/vmm/WgtModelManager.h"
#include "vision/zendrik_legacy/vtk/Init.h"

inline ebs_ClassId *eai_classIdArr() {
  static ebs_ClassId rowsG[] = {
      ebs_ClassId(0x1B000, "eai_NoClass", "eai_NoClass"),
      ebs_ClassId(0x1B001, "eai_WordRelator", "evc_Relator"),
      ebs_ClassId(0x1B002, "eai_SumJob", "ebs_Job"),
      ebs_ClassId(0x1B003, "eai_SumResult", "ebs_JobResult"),
  };
  return rowsG;
}

class eai_WordRelator : public evc_Relator {
 public:
  const ebs_ClassId &pid() const override { return eai_classIdArr()[1]; }
  ebs_Object &operator=(const ebs_Object &) override { return *this; }
  using evc_Relator::operator=;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream &write(esm_OutStream &outA) const override {
    ebs_writeShortHeader(outA, *this, 100);
    return outA;
  }
  esm_InStream &read(esm_InStream &inA) override {
    ebs_readShortHeader(inA, *this, 100);
    return inA;
  }
  float sim(const uint32 *arr1A, int32, const uint32 *arr2A, int32) const override {
    const int64 difference = static_cast<int64>(arr1A[2]) - static_cast<int64>(arr2A[2]);
    return 1.0f - static_cast<float>(std::llabs(difference)) / 100.0f;
  }
  using evc_Relator::sim;
};

class eai_SumResult : public ebs_JobResult {
 public:
  const ebs_ClassId &pid() const override { return eai_classIdArr()[3]; }
  ebs_Object &operator=(const ebs_Object &objectA) override {
    const auto &other = dynamic_cast<const eai_SumResult &>(objectA);
    idE = other.idE;
    countE = other.countE;
    sumE = other.sumE;
    valuesE = other.valuesE;
    return *this;
  }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream &write(esm_OutStream &outA) const override {
    ebs_writeShortHeader(outA, *this, 100);
    ebs_writeField(outA, "id = ", idE);
    ebs_writeField(outA, "count = ", countE);
    ebs_writeField(outA, "sum = ", sumE);
    ebs_writeField(outA, "values = ", valuesE);
    return outA;
  }
  esm_InStream &read(esm_InStream &inA) override {
    ebs_readShortHeader(inA, *this, 100);
    ebs_readField(inA, "id =", idE);
    ebs_readField(inA, "count =", countE);
    ebs_readField(inA, "sum =", sumE);
    ebs_readField(inA, "values =", valuesE);
    return inA;
  }
  int64 jobId() const override { return idE; }
  bool complete() const override { return countE > 0 && valuesE == countE; }
  void clear() override { idE = countE = sumE = valuesE = 0; }
  void mergeTo(ebs_JobResult &targetA) const override {
    auto *target = dynamic_cast<eai_SumResult *>(&targetA);
    if (target == nullptr) throw ert_Error("eai_SumResult::mergeTo: not a sum result");
    if (target->idE != 0 && target->idE != idE)
      throw ert_Error("eai_SumResult::mergeTo: other job");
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

class eai_SumJob : public ebs_Job {
 public:
  eai_SumJob() {}
  eai_SumJob(int64 idA, int64 countA) : idE(idA), countE(countA) {}
  const ebs_ClassId &pid() const override { return eai_classIdArr()[2]; }
  ebs_Object &operator=(const ebs_Object &objectA) override {
    const auto &other = dynamic_cast<const eai_SumJob &>(objectA);
    idE = other.idE;
    countE = other.countE;
    return *this;
  }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream &write(esm_OutStream &outA) const override {
    ebs_writeShortHeader(outA, *this, 100);
    ebs_writeField(outA, "id = ", idE);
    ebs_writeField(outA, "count = ", countE);
    return outA;
  }
  esm_InStream &read(esm_InStream &inA) override {
    ebs_readShortHeader(inA, *this, 100);
    ebs_readField(inA, "id =", idE);
    ebs_readField(inA, "count =", countE);
    return inA;
  }
  double cost() const override { return static_cast<double>(countE); }
  ebs_ClassId resultPid() const override { return eai_classIdArr()[3]; }
  void createPartialResult(int64 partA, int64 partsA, ebs_JobResult &resultA) const override {
    if (partsA < 1 || partA < 0 || partA >= partsA) throw ert_Error("eai_SumJob: bad part");
    eai_SumResult part;
    part.idE = idE;
    part.countE = countE;
    for (int64 i = 1; i <= countE; ++i) {
      if (i % partsA != partA) continue;
      part.sumE += i;
      ++part.valuesE;
    }
    part.mergeTo(resultA);
  }
  void setPlugin(ebs_Object *pluginA) override { pluginE = pluginA; }

  int64 idE = 0;
  int64 countE = 0;
  ebs_Object *pluginE = nullptr;
};

inline ebs_Object *eai_create(uint32 classIdA) {
  if (classIdA == 0x1B001) return new eai_WordRelator();
  if (classIdA == 0x1B002) return new eai_SumJob();
  if (classIdA == 0x1B003) return new eai_SumResult();
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* eai_create( uint32 classIdA )", eai_classIdArr(), 4, notCreatable,
                     1, classIdA);
}

// Starts the toolkit and plants the test library, once per test program.
inline void eai_init() {
  static const bool started = [] {
    vtk_init();
    ebs_registerLib(0x1B, eai_classIdArr(), 4, &eai_create);
    return true;
  }();
  (void)started;
}

// A consistent template of wordsA words (at least 5) holding the value.
inline std::vector<uint32> eai_template(uint32 valueA, int32 wordsA = 8) {
  std::vector<uint32> words(static_cast<size_t>(wordsA), 0u);
  words[0] = static_cast<uint32>(4 * wordsA);
  words[1] = 0x42E008u;
  words[2] = valueA;
  words[3] = 7u;
  uint32 sum = 0;
  for (int32 i = 0; i + 1 < wordsA; ++i) sum += words[static_cast<size_t>(i)];
  words.back() = 0xFFFFFFFFu - sum;
  return words;
}

// The record of a weighted model manager that relates templates with the
// word relator (none without relatorA), in the encoding.
inline std::string eai_managerRecord(esm_IOType ioTypeA, bool relatorA = true) {
  vmm_WgtModelManager manager;
  if (relatorA) manager.setRelator(vcv_SdkCueRelator(eai_WordRelator()));
  return ebs_recordOf(manager, ioTypeA);
}

#endif  // VISION_ZENDRIK_LEGACY_VTK_CLUSTER_TEST_OBJECTS_H_
