// The bit-image landmark refiners' interface and the per-node record of
// their cascade scan.
//
// vbf_LocalDetector (class id 0x416024, abstract): refines a face graph on a
// gray image by local scans of bit features around the expected node
// positions and returns a confidence; the input graph is read completely
// before the output graph is written, so both may be one graph. actArr()
// gives the per-node activities of the last process (the base refuses).
// Any two refiners compare equal (==).
//
// vbf_LocalScanInfo (0x416026): one node's cascade record: the candidate
// windows still alive with their first-level activities, the best window
// with its activity and level, the levels closed, and the resulting position
// and activity. Record version 1.00: "idx arr =", "act arr =", "best idx =",
// "best act =", "best lvl =", "levels =", "best pos =" (keys padded to 11
// characters), "weighted best position = "; binary in the same order.
#ifndef VISION_ZENDRIK_LEGACY_VBF_LOCAL_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VBF_LOCAL_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"

class eim_ByteImage;
class egp_SpatialGraph;
class vbf_LocalScanner;

class vbf_LocalDetector : public ebs_Object {
 public:
  vbf_LocalDetector() {}
  vbf_LocalDetector(const vbf_LocalDetector& detectorA)
      : ert_RefCounter(), ebs_Object(detectorA) {}
  ~vbf_LocalDetector() override {}

  // Accepts vbf_LocalDetector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vbf_LocalDetector.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // The interface copies nothing.
  virtual vbf_LocalDetector& operator=(const vbf_LocalDetector& detectorA);
  // The activities per node of the last process; the base raises ert_Error.
  virtual ebs_FloatArr actArr() const;
  // Refines inA on the image into outA and returns the confidence.
  virtual float process(const eim_ByteImage& imageA, const egp_SpatialGraph& inA,
                        egp_SpatialGraph& outA) const = 0;
};

class vbf_LocalScanInfo : public ebs_Object {
 public:
  vbf_LocalScanInfo() { rawInit(); }
  vbf_LocalScanInfo(const vbf_LocalScanInfo& infoA);
  explicit vbf_LocalScanInfo(const ebs_Object& objectA);
  ~vbf_LocalScanInfo() override {}

  // Accepts vbf_LocalScanInfo and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vbf_LocalScanInfo.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vbf_LocalScanInfo& operator=(const vbf_LocalScanInfo& infoA);

  void rawInit();
  // Starts the first level: no candidate, best activity the lowest finite
  // float, one level.
  void reset();
  // A window of the first level: kept as candidate when act > 0, best when
  // above the best.
  void update(int32 indexA, float actA);
  // Candidate kA at a later level: the best when it is the first scored at a
  // deeper level or beats the best; marked rejected (-1) unless act > 0. An
  // index outside the candidates raises ert_RangeError.
  void update(int32 levelA, int32 kA, float actA);
  // Ends a level: drops the rejected candidates (levels > 0), counts the
  // level and sets the position: the weighted position of the candidates
  // when asked for and some remain, else the centre of the best window.
  void closeLevel(int32 levelA, const vbf_LocalScanner& scannerA);
  // The best activity when above 0; else ((best act + best lvl) + 1) /
  // levels - 1 (the sum in float, the rest in double).
  float act() const;

  const ebs_IntArr& idxArr() const { return idxArrE; }
  const ebs_FloatArr& actArr() const { return actArrE; }
  int32 bestIdx() const { return bestIdxE; }
  float bestAct() const { return bestActE; }
  int32 bestLvl() const { return bestLvlE; }
  int32 levels() const { return levelsE; }
  const ets_Float2DVec& bestPos() const { return bestPosE; }
  bool weightedBestPosition() const { return weightedE; }
  void weightedBestPosition(bool weightedA) { weightedE = weightedA; }

 private:
  ebs_IntArr idxArrE;
  ebs_FloatArr actArrE;
  int32 bestIdxE;
  float bestActE;
  int32 bestLvlE;
  int32 levelsE;
  ets_Float2DVec bestPosE;
  bool weightedE;
};

#endif  // VISION_ZENDRIK_LEGACY_VBF_LOCAL_DETECTOR_H_
