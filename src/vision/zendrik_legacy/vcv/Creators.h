// The two creator interfaces through which converters turn a face (an image
// and its landmark graph) into a template.
//
// vcv_CueCreator (class id 0x42E001, abstract) fills a whole template: a new
// cue of class cuePid() through process; operator() makes that cue, fills
// it with the score given and returns it (the score process returns is
// dropped). vcv_FeatureVectorCreator (0x42E003, abstract) computes a float
// feature vector and a confidence. Neither has data; any two creators of one
// interface compare equal (==). vcv_FeatureVectorCreator derives virtually
// from ebs_Object, so that a creator can also be another object family.
#ifndef VISION_ZENDRIK_LEGACY_VCV_CREATORS_H_
#define VISION_ZENDRIK_LEGACY_VCV_CREATORS_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

class eim_Image;
class egp_SpatialGraph;
class evc_Cue;

class vcv_CueCreator : public ebs_Object {
 public:
  vcv_CueCreator() {}
  vcv_CueCreator(const vcv_CueCreator& creatorA) : ert_RefCounter(), ebs_Object(creatorA) {}
  ~vcv_CueCreator() override {}

  // Accepts vcv_CueCreator and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcv_CueCreator.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual vcv_CueCreator& operator=(const vcv_CueCreator& creatorA);
  // A new cue of class cuePid() filled by process with the score; a class
  // that is no cue raises ert_Error.
  virtual ebs_ObjectRef operator()(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                   float scoreA) const;
  // The class of the cues made, the image class preferred as input and the
  // template format id stamped on the cues.
  virtual const ebs_ClassId& cuePid() const = 0;
  virtual const ebs_ClassId& preferredImagePid() const = 0;
  virtual int32 cueFormatId() const = 0;
  // Fills the cue (of class cuePid()) from the face; returns the score
  // stored.
  virtual float process(const eim_Image& imageA, const egp_SpatialGraph& graphA, float scoreA,
                        evc_Cue& cueA) const = 0;
};

class vcv_FeatureVectorCreator : public virtual ebs_Object {
 public:
  vcv_FeatureVectorCreator() {}
  vcv_FeatureVectorCreator(const vcv_FeatureVectorCreator& creatorA)
      : ert_RefCounter(), ebs_Object(creatorA) {}
  ~vcv_FeatureVectorCreator() override {}

  // Accepts vcv_FeatureVectorCreator and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcv_FeatureVectorCreator.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  // Copies nothing.
  virtual vcv_FeatureVectorCreator& operator=(const vcv_FeatureVectorCreator& creatorA);
  // The feature vector of the face into vecA; returns its confidence.
  virtual float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                        ets_FloatVec& vecA) const = 0;
  // The vector alone.
  ets_FloatVec process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const;
};

// Element indexA of the array as a feature-vector creator; null when it is
// empty or of another class.
const vcv_FeatureVectorCreator* vcv_creatorAt(const ebs_ObjectArr& arrA, int32 indexA);
// Raises ert_Error naming functionA unless every element of the array (the
// "arr" of the creators that join the vectors of others) is a
// feature-vector creator.
void vcv_checkCreators(const ebs_ObjectArr& arrA, const char* functionA);

#endif  // VISION_ZENDRIK_LEGACY_VCV_CREATORS_H_
