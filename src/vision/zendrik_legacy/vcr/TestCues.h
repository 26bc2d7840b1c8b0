// Templates and relators for the clustering tests, in a library of their own
// (index 0x14, code "mc"): the templates are evc_FloatCue vectors.
//
// - emc_DotRelator: the dot product of the two vectors (a record of its
//   own, so that jobs can carry it).
// - emc_TableRelator: entry [a][b] of its table, where a and b are the
//   first elements of the two vectors; it counts the calls.
// - emc_ParentRelator: a dot relator that needs a parent and keeps it.
//
// vcr_testInit() starts the modules and plants the library once per test
// program.
#ifndef VISION_ZENDRIK_LEGACY_VCR_TEST_CUES_H_
#define VISION_ZENDRIK_LEGACY_VCR_TEST_CUES_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/vcr/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"

inline ebs_ClassId* vcr_testClassIdArr() {
  static ebs_ClassId rowsG[] = {
      ebs_ClassId(0x14000, "emc_NoClass", "emc_NoClass"),
      ebs_ClassId(0x14001, "emc_DotRelator", "evc_Relator"),
      ebs_ClassId(0x14002, "emc_TableRelator", "evc_Relator"),
      ebs_ClassId(0x14003, "emc_ParentRelator", "emc_DotRelator"),
  };
  return rowsG;
}

class emc_DotRelator : public evc_Relator {
 public:
  const ebs_ClassId& pid() const override { return vcr_testClassIdArr()[1]; }
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  using evc_Relator::operator=;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_writeShortHeader(outA, *this, 100);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_readShortHeader(inA, *this, 100);
    return inA;
  }
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override {
    const ets_FloatVec& a = dynamic_cast<const evc_FloatCue&>(cue1A).vector();
    const ets_FloatVec& b = dynamic_cast<const evc_FloatCue&>(cue2A).vector();
    float sum = 0.0f;
    for (int32 i = 0; i < a.size() && i < b.size(); ++i) sum += a[i] * b[i];
    return sum;
  }
  using evc_Relator::sim;
};

class emc_TableRelator : public evc_Relator {
 public:
  emc_TableRelator() {}
  explicit emc_TableRelator(int32 nA) : tableE(nA, std::vector<float>(nA, 0.0f)) {
    for (int32 i = 0; i < nA; ++i) tableE[i][i] = 1.0f;
  }
  const ebs_ClassId& pid() const override { return vcr_testClassIdArr()[2]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    tableE = dynamic_cast<const emc_TableRelator&>(objectA).tableE;
    return *this;
  }
  using evc_Relator::operator=;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override {
    ++callsE;
    const int32 a = static_cast<int32>(dynamic_cast<const evc_FloatCue&>(cue1A).vector()[0]);
    const int32 b = static_cast<int32>(dynamic_cast<const evc_FloatCue&>(cue2A).vector()[0]);
    return tableE[a][b];
  }
  using evc_Relator::sim;
  // Sets the similarity of templates iA and jA (both ways).
  emc_TableRelator& set(int32 iA, int32 jA, float simA) {
    tableE[iA][jA] = simA;
    tableE[jA][iA] = simA;
    return *this;
  }

  std::vector<std::vector<float>> tableE;
  mutable int64 callsE = 0;
};

class emc_ParentRelator : public emc_DotRelator {
 public:
  const ebs_ClassId& pid() const override { return vcr_testClassIdArr()[3]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    parentE = dynamic_cast<const emc_ParentRelator&>(objectA).parentE;
    return *this;
  }
  using emc_DotRelator::operator=;
  bool needsParent() const override { return true; }
  void setParent(const ebs_Object* parentA) override { parentE = parentA; }

  const ebs_Object* parentE = nullptr;
};

inline ebs_Object* vcr_createTestObject(uint32 classIdA) {
  if (classIdA == 0x14001) return new emc_DotRelator();
  if (classIdA == 0x14002) return new emc_TableRelator();
  if (classIdA == 0x14003) return new emc_ParentRelator();
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* emc_create( uint32 classIdA )", vcr_testClassIdArr(), 4,
                     notCreatable, 1, classIdA);
}

inline void vcr_testInit() {
  static bool registeredG = false;
  if (registeredG) return;
  registeredG = true;
  vcr_init();
  vcv_init();
  ebs_registerLib(0x14, vcr_testClassIdArr(), 4, &vcr_createTestObject);
}

// Templates as float cues and the caller's records of them.
struct vcr_TestSet {
  // Cue i holds the vector of vectorsA[i].
  explicit vcr_TestSet(const std::vector<std::vector<float>>& vectorsA) {
    vcr_testInit();
    for (const std::vector<float>& values : vectorsA) {
      evc_FloatCue cue;
      cue.vector().size(static_cast<int32>(values.size()), false);
      for (size_t k = 0; k < values.size(); ++k) cue.vector()[static_cast<int32>(k)] = values[k];
      cuesE.add() = cue;
    }
    infosE.size(cuesE.size(), false);
    for (int32 i = 0; i < cuesE.size(); ++i) infosE[i].cuePtr(&cuesE.object(i));
  }
  // The records point at the set's own cues.
  vcr_TestSet(const vcr_TestSet&) = delete;
  vcr_TestSet& operator=(const vcr_TestSet&) = delete;
  // nA cues whose single element is their index (for emc_TableRelator).
  static vcr_TestSet indexed(int32 nA) {
    std::vector<std::vector<float>> vectors;
    for (int32 i = 0; i < nA; ++i) vectors.push_back({static_cast<float>(i)});
    return vcr_TestSet(vectors);
  }
  // Input cluster, repel and attract ids of the records (0: none).
  vcr_TestSet& clusters(const std::vector<int64>& idsA) {
    for (size_t i = 0; i < idsA.size(); ++i) infosE[static_cast<int32>(i)].inClusterId(idsA[i]);
    return *this;
  }
  vcr_TestSet& repels(const std::vector<int64>& idsA) {
    for (size_t i = 0; i < idsA.size(); ++i) infosE[static_cast<int32>(i)].inRepelId(idsA[i]);
    return *this;
  }
  vcr_TestSet& attracts(const std::vector<int64>& idsA) {
    for (size_t i = 0; i < idsA.size(); ++i) infosE[static_cast<int32>(i)].inAttractId(idsA[i]);
    return *this;
  }
  std::vector<int64> outIds() const {
    std::vector<int64> ids;
    for (int32 i = 0; i < infosE.size(); ++i) ids.push_back(infosE[i].outClusterId());
    return ids;
  }

  ebs_ObjectArr cuesE;
  evc_CueInfoArr infosE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCR_TEST_CUES_H_
