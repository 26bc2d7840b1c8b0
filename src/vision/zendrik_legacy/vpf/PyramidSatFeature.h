// vpf_PyramidSatFeature (class id 0x41C013): the scanning unit of one pose
// at one roll angle. It holds one main feature, or a collection of main
// features each answering for a slightly different pose, and an optional
// cheap pre feature evaluated on a coarse grid so that the main features
// look only near promising grid points. Per main feature it knows the pose
// it was trained for (tilt, pan, in-plane angle), the landmark graph that
// places the face nodes in the window and a weight for its activity. At one
// scale of the scanner it appends a detection record for every window whose
// activity is 0 or more.
//
// Record (version 1.02, number only): "pre scan stride =   " (int32),
// "pre scan activity = " (float), "pre feature ref =   ",
// "main feature ref =  " (references; in text a stored SAT or pyramid
// detector stands for its feature), "main pose list =    " (3D vectors),
// "main graph list =   " (list of spatial graphs), "main weight arr =   "
// (floats, from version 1.02), one a line; binary the same values. Reading
// ends with init(), which checks the channels.
#ifndef VISION_ZENDRIK_LEGACY_VPF_PYRAMID_SAT_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VPF_PYRAMID_SAT_FEATURE_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vpf/Feature.h"
#include "vision/zendrik_legacy/vpf/SatScanner.h"

class vpf_PyramidSatFeature : public vpf_Feature {
 public:
  vpf_PyramidSatFeature();
  vpf_PyramidSatFeature(const vpf_PyramidSatFeature& featureA);
  explicit vpf_PyramidSatFeature(const ebs_Object& objectA);
  ~vpf_PyramidSatFeature() override {}

  // Accepts vpf_PyramidSatFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vpf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vpf_Feature& operator=(const vpf_Feature& featureA) override;
  // Those of the main feature (of its first element for a collection); no
  // main feature raises.
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  // A main collection is attached.
  bool supportsRoll() const override;
  // Not available (raises ert_Error).
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  using vpf_Feature::activity;
  // Mirrors the features, negates the pans of the poses, turns each feature
  // back to its in-plane angle and mirrors the graphs; then init().
  void mirrorX() override;

  // Copies everything deeply (channels and graph ids included) and clears
  // the initialised flag.
  virtual vpf_PyramidSatFeature& operator=(const vpf_PyramidSatFeature& featureA);

  // Builds the channel lists from the references (once until the flag is
  // cleared); refuses a pre collection, a missing main feature, poses or
  // graphs that do not match the main features, and elements that are no
  // features or graphs.
  void init() const;
  // Evaluates the current scale of the scanner into hitsA and bestA (a
  // feature without channels initialises first); the graph ids must have
  // been set.
  void scan(const vpf_SatScanner& scannerA, float minVarA, vde_DetInfoArr& hitsA,
            vde_DetInfo& bestA) const;
  // Turns every channel feature by quarter turns (right for positive
  // counts) and sets the roll angle reported by scan().
  void rotate(int32 quarterTurnsA, float angleA);
  // Appends copies of the main graphs to graphListA and remembers their
  // indices (a feature without channels initialises first).
  void setGraphId(ebs_ObjectList& graphListA);
  // Replaces rectangle features by their compact form; then init().
  void convertToCompactRectFeature();

  float rollAngle() const { return rollAngleE; }
  void rollAngle(float angleA) { rollAngleE = angleA; }
  int32 mainChannels() const { return mainChannelsE.size(); }

  int32 preScanStrideE;
  float preScanActivityE;
  ebs_ObjectRef preFeatureE;
  ebs_ObjectRef mainFeatureE;
  ets_Float3DVecArr mainPoseListE;
  ebs_ObjectList mainGraphListE;
  mutable ebs_FloatArr mainWeightArrE;

 private:
  const vpf_Feature& mainFeature(const char* functionA) const;
  // The channel lists and weights of init().
  void buildChannels() const;
  // Main graph iA (checked by init()).
  egp_SpatialGraph& mainGraph(int32 iA);

  mutable ebs_ObjectArr preChannelsE;
  mutable ebs_ObjectArr mainChannelsE;
  float rollAngleE;
  ebs_IntArr graphIdsE;
  mutable bool initializedE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_PYRAMID_SAT_FEATURE_H_
