// Relators and a clusterer for the relator handle's tests, in a library of
// their own (index 0x1B):
// - eai_WordRelator relates two templates by their word 2 (a, b): the
//   similarity is 1 / (1 + |a - b|), so equal words give 1; its format id
//   is 0x77. It carries an optional clusterer and cluster relator ("clusterer
//   ref", "cluster relator ref") and counts its calls.
// - eai_OldRelator and eai_RetiredRelator derive, in the registry, from the
//   two retired sow-grow relators.
// - eai_GreedyClusterer picks every template, last first, as a subset,
//   however few were asked for; its clusterings fail as the clusterer
//   base's do.
// eai_registerTestRelators() plants the library once per test program.
#ifndef VISION_ZENDRIK_LEGACY_VTK_TEST_RELATORS_H_
#define VISION_ZENDRIK_LEGACY_VTK_TEST_RELATORS_H_

#include <cmath>
#include <string>
#include <vector>

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"
#include "vision/zendrik_legacy/vtk/Init.h"

inline ebs_ClassId* eai_classIdArr() {
  static ebs_ClassId rowsG[] = {
      ebs_ClassId(0x1B000, "eai_NoClass", "eai_NoClass"),
      ebs_ClassId(0x1B001, "eai_WordRelator", "evc_Relator"),
      ebs_ClassId(0x1B002, "eai_OldRelator", "vfr_SowGrowClusterRelator"),
      ebs_ClassId(0x1B003, "eai_RetiredRelator", "vfr_AdvancedSowGrowRelator"),
      ebs_ClassId(0x1B004, "eai_GreedyClusterer", "evc_Clusterer"),
  };
  return rowsG;
}

inline int32& eai_relatorCalls() {
  static int32 callsG = 0;
  return callsG;
}

class eai_WordRelator : public evc_Relator {
 public:
  const ebs_ClassId& pid() const override { return eai_classIdArr()[1]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    const auto& other = dynamic_cast<const eai_WordRelator&>(objectA);
    clustererE = other.clustererE;
    clusterRelatorE = other.clusterRelatorE;
    return *this;
  }
  using evc_Relator::operator=;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_writeField(outA, "clusterer ref = ", clustererE);
    ebs_writeField(outA, "cluster relator ref = ", clusterRelatorE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_readField(inA, "clusterer ref =", clustererE);
    ebs_readField(inA, "cluster relator ref =", clusterRelatorE);
    return inA;
  }
  const evc_Clusterer* clustererPtr() const override {
    return dynamic_cast<const evc_Clusterer*>(clustererE.ptr());
  }
  const evc_ClusterRelator* clusterRelatorPtr() const override {
    return dynamic_cast<const evc_ClusterRelator*>(clusterRelatorE.ptr());
  }
  uint32 cueFormatId() const override { return 0x77; }
  float sim(const uint32* arr1A, int32, const uint32* arr2A, int32) const override {
    ++eai_relatorCalls();
    const float a = static_cast<float>(arr1A[2]);
    const float b = static_cast<float>(arr2A[2]);
    return 1.0f / (1.0f + std::fabs(a - b));
  }
  using evc_Relator::sim;

  ebs_ObjectRef clustererE;
  ebs_ObjectRef clusterRelatorE;
};

// A relator class the registry files under one of the retired ones.
template <int Row>
class eai_RetiredLike : public evc_Relator {
 public:
  const ebs_ClassId& pid() const override { return eai_classIdArr()[Row]; }
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  using evc_Relator::operator=;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_writeField(outA, "version = ", 100);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    int32 version = 0;
    ebs_readField(inA, "version =", version);
    return inA;
  }
};

class eai_GreedyClusterer : public evc_Clusterer {
 public:
  const ebs_ClassId& pid() const override { return eai_classIdArr()[4]; }
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  using evc_Clusterer::operator=;
  void createClusterSubSet(const ebs_ObjectCollection& cueArrA, const evc_Relator&, int32,
                           ebs_IntArr& idxArrA) const override {
    idxArrA.size(cueArrA.size(), false);
    for (int32 i = 0; i < cueArrA.size(); ++i) idxArrA[i] = cueArrA.size() - 1 - i;
  }
};

inline ebs_Object* eai_create(uint32 classIdA) {
  switch (classIdA) {
    case 0x1B001:
      return new eai_WordRelator();
    case 0x1B002:
      return new eai_RetiredLike<2>();
    case 0x1B003:
      return new eai_RetiredLike<3>();
    case 0x1B004:
      return new eai_GreedyClusterer();
    default:
      break;
  }
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* eai_create( uint32 classIdA )", eai_classIdArr(), 5, notCreatable,
                     1, classIdA);
}

inline void eai_registerTestRelators() {
  static bool registeredG = [] {
    vtk_init();
    ebs_registerLib(0x1B, eai_classIdArr(), 5, &eai_create);
    return true;
  }();
  (void)registeredG;
}

// A template of n words (at least 4) holding valueA in word 2, whose words
// sum to 0xFFFFFFFF (one more with brokenA).
inline std::vector<uint32> eai_template(int32 nA, uint32 valueA, bool brokenA = false) {
  std::vector<uint32> words(nA, 0);
  words[0] = static_cast<uint32>(nA) * 4;
  words[1] = 0x42E008;
  words[2] = valueA;
  uint32 sum = 0;
  for (int32 i = 0; i < nA - 1; ++i) sum += words[i];
  words[nA - 1] = 0xFFFFFFFFu - sum + (brokenA ? 1u : 0u);
  return words;
}

// The module record of an object reference holding objectA (or nothing).
inline std::string eai_moduleRecord(const ebs_Object* objectA, esm_IOType ioTypeA) {
  ebs_ObjectRef ref;
  if (objectA != nullptr) ref = *objectA;
  esm_OutMemStream out(ioTypeA);
  ref.write(out);
  return std::string(static_cast<const char*>(out.memPtr()), static_cast<size_t>(out.size()));
}

#endif  // VISION_ZENDRIK_LEGACY_VTK_TEST_RELATORS_H_
