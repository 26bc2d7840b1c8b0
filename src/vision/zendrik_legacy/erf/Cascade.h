// Boosted cascades of rectangle features.
//
// A cascade holds stage features (any erf_Feature, held by value) with one
// threshold each and rejects a window at the first stage it fails. With n
// stages the running sum starts at -n and adds each stage's margin
// (activity - threshold): the first negative margin ends the walk with
// sum / n / 2, and a window that passes every stage scores half the mean
// margin, (n + sum) / n / 2. A cascade without stages scores 1.
//
// erf_CascadeFeature (class id 0x1F003) is a scan feature (Feature.h): it
// also holds a slope per stage (stored, not used), its reference cluster
// and node ids, its patch size and its preferred scan parameters. Record
// (version 1.02): "feature arr = ", "thr arr =     ", "ref cluster = ",
// "ref id arr =  ", "patch width =  ", "patch height = ", "preferred scan
// param = ", "slp arr = "; records before 1.01 hold the stages, thresholds
// and slopes only, 1.01 records two reference points and ids ("ref node pos
// 0 =" ...) in place of the cluster and no scan parameters.
//
// erf_LocalCascadeFeature (0x1F005) is the same classifier without
// reference cluster, slopes and scan parameters, for local searches.
// Record (version 1.00): "feature arr =  ", "thr arr =      ", "patch width
// =  ", "patch height = ".
//
// A record whose stages are not all erf_Feature objects or whose threshold
// (or slope) count differs from the stage count is refused.
#ifndef VISION_ZENDRIK_LEGACY_ERF_CASCADE_H_
#define VISION_ZENDRIK_LEGACY_ERF_CASCADE_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/erf/Feature.h"

class erf_TreeFeature;
class erf_LocalTreeFeature;

// The stages and thresholds that both cascades evaluate.
class erf_Stages {
 public:
  erf_Stages() : invSizeE(0.0f), stagesCurrentE(false) {}
  // Copies clone the stage features.
  erf_Stages(const erf_Stages& stagesA);
  erf_Stages& operator=(const erf_Stages& stagesA);

  int32 size() const { return featureArrE.size(); }
  const erf_Feature& stage(int32 indexA) const;
  // Appends a clone of the feature and its threshold.
  void add(const erf_Feature& featureA, float thresholdA);
  // Keeps the first sizeA stages (0 <= sizeA <= size(), else ert_Error).
  void size(int32 sizeA);
  void free();
  // The cascade activity, actA(stage) giving a stage's activity.
  template <class Act>
  float activity(Act actA) const {
    const int32 n = size();
    if (n == 0) return 1.0f;
    float sum = -static_cast<float>(n);
    for (int32 i = 0; i < n; ++i) {
      float margin = actA(stage(i)) - thrArrE[i];
      sum = sum + margin;
      if (margin < 0.0f) return sum * invSizeE * 0.5f;
    }
    return (static_cast<float>(n) + sum) * invSizeE * 0.5f;
  }
  // The stages drawn side by side: about sqrt(n) + 1 columns of patch-sized
  // tiles with gaps of w / 8 (at least 1) pixels.
  void paint(int32 widthA, int32 heightA, eim_FloatImage& imageA) const;
  // After a read: raises ert_Error naming functionA when a stage holds no
  // feature or the thresholds do not fit the stages.
  void readDone(const char* functionA);

  ebs_ObjectArr featureArrE;
  ebs_FloatArr thrArrE;

 private:
  void changed();

  float invSizeE;
  mutable std::vector<const erf_Feature*> stagesE;
  mutable bool stagesCurrentE;
};

class erf_CascadeFeature : public erf_ScanFeatureData {
 public:
  erf_CascadeFeature();
  erf_CascadeFeature(const erf_CascadeFeature& cascadeA);
  explicit erf_CascadeFeature(const ebs_Object& objectA);
  ~erf_CascadeFeature() override {}

  erf_CascadeFeature& operator=(const erf_CascadeFeature& cascadeA);
  // Accepts an erf_CascadeFeature, or an erf_TreeFeature whose upper
  // children become the stages (slopes 0; lower children are dropped).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  erf_Feature& operator=(const erf_Feature& featureA) override;
  erf_ScanFeature& operator=(const erf_ScanFeature& featureA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the stages, thresholds, slopes, cluster and ids; the patch size
  // and the scan parameters stay.
  void free() override;

  void paint(eim_FloatImage& imageA) const override;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                 uint32 mirrorA) const override;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA) const override;
  using erf_Feature::activity;

  // Appends a clone of the feature with its threshold and slope.
  void add(const erf_Feature& featureA, float thresholdA, float slopeA);
  // Keeps the first sizeA stages.
  void size(int32 sizeA);
  int32 size() const { return stagesE.size(); }
  const erf_Feature& stage(int32 indexA) const { return stagesE.stage(indexA); }
  const ebs_ObjectArr& featureArr() const { return stagesE.featureArrE; }
  const ebs_FloatArr& thrArr() const { return stagesE.thrArrE; }
  const ebs_FloatArr& slpArr() const { return slpArrE; }

 private:
  void assignTree(const erf_TreeFeature& treeA);

  erf_Stages stagesE;
  ebs_FloatArr slpArrE;
};

class erf_LocalCascadeFeature : public erf_Feature {
 public:
  erf_LocalCascadeFeature();
  erf_LocalCascadeFeature(const erf_LocalCascadeFeature& cascadeA);
  explicit erf_LocalCascadeFeature(const ebs_Object& objectA);
  ~erf_LocalCascadeFeature() override {}

  erf_LocalCascadeFeature& operator=(const erf_LocalCascadeFeature& cascadeA);
  // Accepts erf_LocalCascadeFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  erf_Feature& operator=(const erf_Feature& featureA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  void paint(eim_FloatImage& imageA) const override;
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA) const override;
  using erf_Feature::activity;

  void add(const erf_Feature& featureA, float thresholdA) { stagesE.add(featureA, thresholdA); }
  void size(int32 sizeA) { stagesE.size(sizeA); }
  int32 size() const { return stagesE.size(); }
  const erf_Feature& stage(int32 indexA) const { return stagesE.stage(indexA); }
  const ebs_FloatArr& thrArr() const { return stagesE.thrArrE; }
  void patchSize(int32 widthA, int32 heightA);

  void rawInit();

 private:
  erf_Stages stagesE;
  int32 widthE;
  int32 heightE;
};

#endif  // VISION_ZENDRIK_LEGACY_ERF_CASCADE_H_
