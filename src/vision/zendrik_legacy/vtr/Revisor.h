// The two abstract parts of a tracker that follow one face.
//
// vtr_Revisor (class id 0x429009): given the image and a track's current
// graph, it searches the face again near that graph and writes a revised
// graph with a confidence (zero or less: not found). A revisor that works
// with a detector of its user's says so through requiresExternalDetector();
// the user then hands it in with detectorPtr(detector) before process.
//
// vtr_Track (class id 0x42900C): a face followed through the frames. The
// base implements nothing: each operation from graph() to inject() raises
// "<signature>:\nfunction is not implemented in <class>". vtr_StdTrack is
// the implementation.
//
// Neither base has fields; both keep the class header as their record and
// compare equal to any object of their class or a derived one.
#ifndef VISION_ZENDRIK_LEGACY_VTR_REVISOR_H_
#define VISION_ZENDRIK_LEGACY_VTR_REVISOR_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vde/TrackInfo.h"

class vtr_Revisor : public ebs_Object {
 public:
  vtr_Revisor() {}
  vtr_Revisor(const vtr_Revisor&) : ert_RefCounter(), ebs_Object() {}
  explicit vtr_Revisor(const ebs_Object& objectA) { *this = objectA; }
  ~vtr_Revisor() override {}

  // Accepts vtr_Revisor and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vtr_Revisor.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  void free() override {}

  // Copies nothing.
  virtual vtr_Revisor& operator=(const vtr_Revisor& revisorA);
  // False in the base.
  virtual bool requiresExternalDetector() const;
  // The detector handed in (not owned); null in the base.
  virtual vde_Detector* detectorPtr() const;
  // Ignored in the base.
  virtual void detectorPtr(vde_Detector* detectorA);
  // Re-detects the face the input graph locates, writes the revised graph
  // and returns its confidence (zero or less: not found).
  virtual float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                        egp_SpatialGraph& outGraphA) const = 0;
  // Ignored in the base, which answers false.
  virtual bool setSensitivity(float sensitivityA);
  // Shared objects handed down by the revisor's holder; ignored in the base.
  virtual void registerShared(const ebs_Object& objectA);
  virtual void clearShared(const ebs_Object& objectA);
};

class vtr_Track : public ebs_Object {
 public:
  vtr_Track() {}
  vtr_Track(const vtr_Track&) : ert_RefCounter(), ebs_Object() {}
  explicit vtr_Track(const ebs_Object& objectA) { *this = objectA; }
  ~vtr_Track() override {}

  // Accepts vtr_Track and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vtr_Track.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  void free() override {}

  // Copies nothing.
  virtual vtr_Track& operator=(const vtr_Track& trackA);
  // The face's current landmark graph.
  virtual const egp_SpatialGraph& graph() const;
  // Greater than zero while the face is followed.
  virtual float confidence() const;
  // The time of the last re-seeding (initialisation, revision, injection or
  // an explicit set).
  virtual float timestamp() const;
  virtual int32 trackId() const;
  // Graph, id and confidence as the trackers report them.
  virtual vde_TrackInfo trackInfo() const;
  // Blend factors in [0, 1].
  virtual void quality(float qualityA);
  virtual void smoothness(float smoothnessA);
  virtual void timestamp(float timeA);
  // Starts following a detected face.
  virtual void init(vde_Detector* detectorPtrA, const eim_Image& imageA,
                    const egp_SpatialGraph& graphA, float confidenceA, double timeA, int32 idA);
  // Holds a face that is only searched for, not followed.
  virtual void initDormant(vde_Detector* detectorPtrA, const eim_Image& imageA,
                           const egp_SpatialGraph& graphA, float confidenceA, double timeA,
                           int32 idA);
  // Follows the face into a new frame; returns the new confidence.
  virtual float process(const eim_Image& imageA, double timeA);
  // Offers the track a fresh detection of its face.
  virtual void inject(const eim_Image& imageA, const egp_SpatialGraph& graphA, float confidenceA,
                      double timeA);
  // Shared objects for the track's parts; ignored in the base.
  virtual void registerShared(const ebs_Object& objectA);
  virtual void clearShared(const ebs_Object& objectA);

 private:
  [[noreturn]] void notImplemented(const char* signatureA) const;
};

#endif  // VISION_ZENDRIK_LEGACY_VTR_REVISOR_H_
