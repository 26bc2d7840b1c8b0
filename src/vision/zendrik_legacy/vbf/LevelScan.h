// The level cascade of the bit-image scan detectors, shared by
// vbf_ScanDetector and its twin of the integral-image module
// (vpf_ScanDetector): the levels a detector's "feature" and "bit param"
// settings make, the scan of one scale through them, the gathering of a
// scale's detections (or of its proposal when it has none), and the
// re-scoring of given positions.
//
// Levels: a collection of features makes one level per element, paired
// with the element of the same index of the bit-parameter collection; a
// single feature makes one level with the single bit parameters. The level
// objects are shared with the settings, not copied.
//
// One scale: level 0 scores every window of the bit image (or, with a pre
// scan stride S > 1, every S-th window with the first "pre scan level"
// stages of its combiner, each hit then re-centred in its (S | 1)^2
// neighbourhood with the full feature); each later level re-scores the
// survivors of the level before, a survivor's activity becoming the mean of
// its previous activity and the level's. The best window of the last stage
// evaluated is reported with its level.
#ifndef VISION_ZENDRIK_LEGACY_VBF_LEVEL_SCAN_H_
#define VISION_ZENDRIK_LEGACY_VBF_LEVEL_SCAN_H_

#include <cfloat>
#include <functional>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/vbf/BitParam.h"
#include "vision/zendrik_legacy/vbf/Feature.h"
#include "vision/zendrik_legacy/vbf/Scanner.h"

class egp_SpatialGraph;

class vbf_LevelScan {
 public:
  // The scan settings of a detector.
  struct Settings {
    float overlapThr;
    int32 preScanStride;
    int32 preScanLevel;
  };

  // The best window of the last stage evaluated at a scale: its activity
  // (the lowest float when none was scored), whole-image window index and
  // level.
  struct Best {
    float act;
    int32 index;
    int32 level;
  };

  // What a scale without detections proposes: the best activity mapped by
  // its level to (best + level + 1 - L) / L, or the best activity itself.
  enum Proposal { MAPPED, RAW };

  // A last stage run on the candidates of each scale after the levels.
  using Stage = std::function<void(vbf_LevelScan&, Best&)>;

  // Raises ert_Error naming functionA unless the settings can make levels:
  // every feature a vbf_Feature, every bit parameter a vbf_BitParam, at
  // least as many bit parameters as features, and the ref graph (when set)
  // an egp_SpatialGraph.
  static void checkObjects(const char* functionA, const ebs_ObjectRef& featureA,
                           const ebs_ObjectRef& bitParamA, const ebs_ObjectRef& refGraphA);
  // The patch size of the (first level's) feature: -1 without a feature
  // object, 0 for an object of another class.
  static int32 featurePatch(const ebs_ObjectRef& featureA, int32 (vbf_Feature::*sizeA)() const);
  // The ref graph or null.
  static const egp_SpatialGraph* graphOf(const ebs_ObjectRef& refGraphA);
  // The scale range from the wanted distances of the two reference nodes in
  // input pixels: max = max / d, min = max(1, min(min, max) / d); ert_Error
  // naming functionA without a ref graph or either node.
  static void scaleRange(const char* functionA, const ebs_ObjectRef& refGraphA, int32 id1A,
                         int32 id2A, float minDistA, float maxDistA, float& minScaleA,
                         float& maxScaleA);
  // Appends a level; a setting that holds one object becomes a list of it
  // first ("%s\n:invalid bit parameters", "%s\n:invalid feature data" when
  // a setting is no list then).
  static void addLevel(const char* functionA, ebs_ObjectRef& bitParamA, ebs_ObjectRef& featureA,
                       const vbf_BitParam& newBitParamA, const vbf_Feature& newFeatureA);

  // Takes the levels of the settings (checked by checkObjects) for windows
  // of w x h bits: a feature larger than the window raises "%s:\npatch width
  // inconsistent" or "...height inconsistent", a pre-scan without a
  // vbf_Cascade or vbf_Sequence at level 0 its own error.
  void levels(const char* functionA, const ebs_ObjectRef& featureA, const ebs_ObjectRef& bitParamA,
              int32 widthA, int32 heightA, int32 preScanStrideA);
  int32 levels() const { return featuresE.size(); }
  const vbf_Feature& feature(int32 levelA) const;
  const vbf_BitParam& bitParam(int32 levelA) const;

  // Scores the candidates of the current scale with scoreA (whole-image
  // window index -> activity) as level levelA: those scored above 0 stay,
  // their activity the score at level 0 and the mean of the previous
  // activity and the score above it. The best score of the pass (the first
  // of equal ones) becomes bestA with levelA.
  template <class Score>
  void keepScored(int32 levelA, Score scoreA, Best& bestA) {
    float best = -FLT_MAX;
    int32 kept = 0;
    for (int32 k = 0; k < indexArrE.size(); ++k) {
      const int32 index = indexArrE[k];
      const float act = scoreA(index);
      if (act > 0.0f) {
        indexArrE[kept] = index;
        actArrE[kept] = levelA == 0 ? act : (actArrE[k] + act) / 2.0f;
        ++kept;
      }
      if (act > best) {
        best = act;
        bestA = Best{act, index, levelA};
      }
    }
    indexArrE.size(kept, true);
    actArrE.size(kept, true);
  }

  // Scans the image at every scale of the scanner (set up for the detector
  // with the min scale first) from level 0 on, runs the stage (when given)
  // after the levels, and fills the positions and activities; a scan
  // without detections gives the best proposal, or (0, 0, 0) with -1 when
  // no scale could be scanned. Returns the number of entries. No level
  // raises "%s:\nno feature is attached" naming functionA.
  int32 scan(const char* functionA, vbf_Scanner& scannerA, const eim_ByteImage& imageA,
             const Settings& settingsA, Proposal proposalA, const Stage& stageA,
             ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA);
  // Re-scores given positions (ascending scales, else "%s:\nScales in
  // inUlsArrA are not sorted in ascending order" naming functionA) on all
  // levels, a run of positions of one scale at a time; positions of scales
  // beyond the scan are skipped. Returns the number of entries (0 for no
  // positions).
  int32 rescore(const char* functionA, vbf_Scanner& scannerA, const eim_ByteImage& imageA,
                const Settings& settingsA, const ets_Float3DVecArr& inUlsArrA,
                ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& outActArrA);

 private:
  // Level 0 over the whole bit image of the current scale.
  void scanFirstLevel(vbf_Scanner& scannerA, const Settings& settingsA, Best& bestA);
  // Scores the candidates on levels firstA .. L - 1.
  void scoreLevels(vbf_Scanner& scannerA, int32 firstA, Best& bestA);
  // Gathers the candidates of the current scale into the outputs, or the
  // scale's proposal into the fallback.
  void gather(const vbf_Scanner& scannerA, const Settings& settingsA, const Best& bestA,
              Proposal proposalA, ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
              ets_Float3DVec& fallbackPosA, float& fallbackActA);

  ebs_IntArr indexArrE;
  ebs_FloatArr actArrE;
  ebs_ObjectArr featuresE;
  ebs_ObjectArr bitParamsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VBF_LEVEL_SCAN_H_
