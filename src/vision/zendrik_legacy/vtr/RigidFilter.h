// The rigid pose filters of the legacy trackers.
//
// A rigid pose filter splits the measured landmark graph into the pose of a
// fixed reference shape, smooths each pose parameter over time with its own
// scalar filter and hands out the reference shape, centred on the origin,
// placed at the smoothed pose (z translation 0). The non-rigid part of the
// measurement is dropped: the output has the reference graph's nodes.
//
// - vtr_RigidFilter (class id 0x429006): a 3D rigid fit; parameters x and y
//   translation, log scale, tilt, pan and roll in degrees (Euler convention
//   1). Record version 1.01; binary 1.00 records repeat the version header.
// - vtr_RigidPlanarFilter (0x42900F): a 2D rigid fit on the x-y positions;
//   parameters x and y translation, log scale and the in-plane angle in
//   radians. Record version 1.00.
//
// An empty scalar-filter reference passes its parameter through unfiltered.
// Measurements are weighted smoothness / confidence (smoothness alone for a
// confidence of 0 or less). A new filter, reset() and setSmoothness() make
// the next process() reset every scalar filter first; until then predict()
// returns 0 and the centred reference. A missing reference graph raises
// "reference graph missing"; a fit without a positive determinant (no
// usable scale, e.g. when the graphs share too few nodes) raises ert_Error
// before any state changes.
//
// Record after the class header: the version alone, then the references
// "ref graph =    ", "x filter =     ", "y filter =     ",
// "scale filter = ", "roll filter =  " (3D also "pan filter =   ",
// "tilt filter =  ") and "smoothness = " with a float. Reading refuses a
// reference graph that is no egp_SpatialGraph and a scalar filter that is
// no vtr_ScalarFilter, and then leaves the filter as it was. Assignment
// copies the configuration (references cloned), not the working state.
#ifndef VISION_ZENDRIK_LEGACY_VTR_RIGID_FILTER_H_
#define VISION_ZENDRIK_LEGACY_VTR_RIGID_FILTER_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/vtr/Flow.h"

// What both rigid pose filters share; not a class of the module's table.
class vtr_RigidPoseFilter : public vtr_Filter {
 public:
  // Pose parameters of the 3D filter; the planar one uses the first four.
  static constexpr int32 kMaxParameters = 6;

  vtr_RigidPoseFilter();
  ~vtr_RigidPoseFilter() override {}

  vtr_Filter& operator=(const vtr_Filter& filterA) override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Sets the reset flag.
  void reset() const override;
  // Returns confidenceA.
  float process(float confidenceA, double timeStampA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;
  // Returns the last confidence, 0 while reset.
  float predict(double timeA, egp_SpatialGraph& outGraphA) const override;
  // Stores the smoothness and resets.
  void setSmoothness(float smoothnessA) override;

  bool resetPending() const { return resetE; }

  ebs_ObjectRef refGraphE;
  ebs_ObjectRef xFilterE;
  ebs_ObjectRef yFilterE;
  ebs_ObjectRef scaleFilterE;
  ebs_ObjectRef rollFilterE;
  float smoothnessE;

 protected:
  // The configuration of another filter of the same kind.
  void assignConfiguration(const vtr_RigidPoseFilter& filterA);
  // The references in stream order (reference graph first); returns their
  // count.
  virtual int32 streamRefs(ebs_ObjectRef* refsA[kMaxParameters + 1]) = 0;
  // The scalar filters in processing order; returns their count.
  virtual int32 parameterFilters(const ebs_ObjectRef* filtersA[kMaxParameters]) const = 0;
  // The parameters of the pose that maps the centred reference onto the
  // measured graph, in processing order.
  virtual void measure(const egp_SpatialGraph& centredRefA, const egp_SpatialGraph& inGraphA,
                       float parametersA[kMaxParameters]) const = 0;
  // The transform of the pose the parameters give.
  virtual ets_Float3DAlt pose(const float parametersA[kMaxParameters]) const = 0;
  virtual int32 version() const = 0;
  virtual const char* processSignature() const = 0;
  virtual const char* predictSignature() const = 0;

 private:
  // The output becomes the reference graph centred on the origin.
  void placeReference(egp_SpatialGraph& outGraphA, const char* signatureA) const;

  mutable bool resetE;
  mutable float lastConfidenceE;
  mutable double lastTimeE;
  mutable float parametersE[kMaxParameters];
};

class vtr_RigidFilter : public vtr_RigidPoseFilter {
 public:
  vtr_RigidFilter() {}
  vtr_RigidFilter(const vtr_RigidFilter& filterA);
  explicit vtr_RigidFilter(const ebs_Object& objectA);
  ~vtr_RigidFilter() override {}

  // Accepts vtr_RigidFilter and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual vtr_RigidFilter& operator=(const vtr_RigidFilter& filterA);
  const ebs_ClassId& pid() const override;

  ebs_ObjectRef panFilterE;
  ebs_ObjectRef tiltFilterE;

 protected:
  int32 streamRefs(ebs_ObjectRef* refsA[kMaxParameters + 1]) override;
  int32 parameterFilters(const ebs_ObjectRef* filtersA[kMaxParameters]) const override;
  void measure(const egp_SpatialGraph& centredRefA, const egp_SpatialGraph& inGraphA,
               float parametersA[kMaxParameters]) const override;
  ets_Float3DAlt pose(const float parametersA[kMaxParameters]) const override;
  int32 version() const override { return 101; }
  const char* processSignature() const override;
  const char* predictSignature() const override;
};

class vtr_RigidPlanarFilter : public vtr_RigidPoseFilter {
 public:
  vtr_RigidPlanarFilter() {}
  vtr_RigidPlanarFilter(const vtr_RigidPlanarFilter& filterA);
  explicit vtr_RigidPlanarFilter(const ebs_Object& objectA);
  ~vtr_RigidPlanarFilter() override {}

  // Accepts vtr_RigidPlanarFilter and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual vtr_RigidPlanarFilter& operator=(const vtr_RigidPlanarFilter& filterA);
  const ebs_ClassId& pid() const override;

 protected:
  int32 streamRefs(ebs_ObjectRef* refsA[kMaxParameters + 1]) override;
  int32 parameterFilters(const ebs_ObjectRef* filtersA[kMaxParameters]) const override;
  void measure(const egp_SpatialGraph& centredRefA, const egp_SpatialGraph& inGraphA,
               float parametersA[kMaxParameters]) const override;
  ets_Float3DAlt pose(const float parametersA[kMaxParameters]) const override;
  int32 version() const override { return 100; }
  const char* processSignature() const override;
  const char* predictSignature() const override;
};

#endif  // VISION_ZENDRIK_LEGACY_VTR_RIGID_FILTER_H_
