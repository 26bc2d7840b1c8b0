// Cues and a relator for clustering tests, in a library of their own
// (index 0x11): evt_TableCue is an index into a shared similarity table (plus
// an image stamp); its own similarity and that of evt_TableRelator are the
// table's entry. The relator logs the index pairs it is asked for.
// vfr_registerTestClusterCues() plants the library once per test program.
#ifndef VISION_ZENDRIK_LEGACY_VFR_TEST_CLUSTER_CUES_H_
#define VISION_ZENDRIK_LEGACY_VFR_TEST_CLUSTER_CUES_H_

#include <memory>
#include <utility>
#include <vector>

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/evc/Cue.h"

inline ebs_ClassId* vfr_testClusterClassIdArr() {
  static ebs_ClassId rowsG[] = {
      ebs_ClassId(0x11000, "evt_NoClass", "evt_NoClass"),
      ebs_ClassId(0x11001, "evt_TableCue", "evc_Cue"),
      ebs_ClassId(0x11002, "evt_TableRelator", "evc_Relator"),
  };
  return rowsG;
}

// A symmetric table of similarities (0 where not set).
using evt_Table = std::vector<std::vector<float>>;

class evt_TableCue : public evc_Cue {
 public:
  evt_TableCue() {}
  evt_TableCue(std::shared_ptr<const evt_Table> tableA, int32 indexA, uint32 stampA = 0)
      : tableE(std::move(tableA)), indexE(indexA), stampE(stampA) {}
  const ebs_ClassId& pid() const override { return vfr_testClusterClassIdArr()[1]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    const auto& other = dynamic_cast<const evt_TableCue&>(objectA);
    tableE = other.tableE;
    indexE = other.indexE;
    stampE = other.stampE;
    return *this;
  }
  using evc_Cue::operator=;
  float sim(const evc_Cue& cueA) const override {
    return (*tableE)[indexE][dynamic_cast<const evt_TableCue&>(cueA).indexE];
  }
  using evc_Cue::sim;

  std::shared_ptr<const evt_Table> tableE;
  int32 indexE = 0;
  uint32 stampE = 0;
};

class evt_TableRelator : public evc_Relator {
 public:
  const ebs_ClassId& pid() const override { return vfr_testClusterClassIdArr()[2]; }
  ebs_Object& operator=(const ebs_Object&) override { return *this; }
  using evc_Relator::operator=;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override {
    const auto& cue1 = dynamic_cast<const evt_TableCue&>(cue1A);
    const auto& cue2 = dynamic_cast<const evt_TableCue&>(cue2A);
    logE.emplace_back(cue1.indexE, cue2.indexE);
    return cue1.sim(cue2);
  }
  using evc_Relator::sim;
  uint32 imageStamp(const evc_Cue& cueA) const override {
    return dynamic_cast<const evt_TableCue&>(cueA).stampE;
  }
  using evc_Relator::imageStamp;

  mutable std::vector<std::pair<int32, int32>> logE;
};

inline ebs_Object* vfr_createTestClusterCue(uint32 classIdA) {
  if (classIdA == 0x11001) return new evt_TableCue();
  if (classIdA == 0x11002) return new evt_TableRelator();
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* evt_create( uint32 classIdA )", vfr_testClusterClassIdArr(), 3,
                     notCreatable, 1, classIdA);
}

inline void vfr_registerTestClusterCues() {
  static bool registeredG = false;
  if (registeredG) return;
  registeredG = true;
  ebs_registerLib(0x11, vfr_testClusterClassIdArr(), 3, &vfr_createTestClusterCue);
}

// n cues over a table whose off-diagonal entries are all offA (diagonal 1),
// with the stamps given (0 for the rest).
struct evt_CueSet {
  explicit evt_CueSet(int32 nA, float offA = 0.0f, std::vector<uint32> stampsA = {})
      : tableE(std::make_shared<evt_Table>(nA, std::vector<float>(nA, offA))) {
    vfr_registerTestClusterCues();
    for (int32 i = 0; i < nA; ++i) (*tableE)[i][i] = 1.0f;
    stampsA.resize(nA, 0);
    for (int32 i = 0; i < nA; ++i) cuesE.add() = evt_TableCue(tableE, i, stampsA[i]);
  }
  // Sets the similarity of cues i and j (both ways).
  evt_CueSet& set(int32 iA, int32 jA, float simA) {
    (*tableE)[iA][jA] = simA;
    (*tableE)[jA][iA] = simA;
    return *this;
  }
  const evt_TableCue& cue(int32 iA) const {
    return dynamic_cast<const evt_TableCue&>(cuesE.object(iA));
  }

  std::shared_ptr<evt_Table> tableE;
  ebs_ObjectArr cuesE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_TEST_CLUSTER_CUES_H_
