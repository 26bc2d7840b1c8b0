// vcv_RelatorPluginRelator (class 0x42E00B): a relator whose similarity is
// computed outside the library, through two plain C callbacks that its owner
// (the toolkit's relator plug-in) connects with init(): one compares two
// template bodies, the other says whether that comparison may run on several
// threads at once. A relator read from a module file without a connection
// borrows the one of another plug-in relator through setParent().
//
// Templates are in the plug-in template format (ConverterPluginModule.h),
// normal or compact header as compactHeaderE says. The word-array sim checks
// both headers against the word counts it is given and reads no word beyond
// them: arrays shorter than their header are "Incorrect cue formet"; a size
// word beyond the array, a compact size word below 12 and a negative normal
// body size are "Corrupt cue data (size mismatch)". Only then does the
// similarity callback run, with the template id of the first template (the
// ids must agree on the bits of idMaskE), both bodies and their sizes in
// bytes; a scalar operator in simMapRefE maps its answer. The checksum word
// is not verified.
//
// Record: version 1.00 (number only); text "{", "clusterer ref =       ",
// "cluster relator ref = ", "sim map ref =         " (references),
// "compact header =      " (bool), "id mask =             " (uint32), "}"
// (any order when read); binary the three references, the bool and the
// uint32. The references must be empty or hold a clusterer, a cluster
// relator and a scalar operator.
#ifndef VISION_ZENDRIK_LEGACY_VCV_RELATOR_PLUGIN_RELATOR_H_
#define VISION_ZENDRIK_LEGACY_VCV_RELATOR_PLUGIN_RELATOR_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/evc/Cue.h"

// The similarity of two template bodies (sizes in bytes) of the template id;
// the first argument is the owner.
typedef float (*vcv_SimCallback)(void *parentA, int32 idA, const void *body1A, int32 bytes1A,
                                 const void *body2A, int32 bytes2A);
// Whether the similarity callback may run on several threads at once.
typedef bool (*vcv_ThreadSafeCallback)(void *parentA);

class vcv_RelatorPluginRelator : public evc_Relator {
 public:
  vcv_RelatorPluginRelator();
  vcv_RelatorPluginRelator(const vcv_RelatorPluginRelator &relatorA);
  explicit vcv_RelatorPluginRelator(const ebs_Object &objectA);
  ~vcv_RelatorPluginRelator() override {}

  // Accepts vcv_RelatorPluginRelator (or a class derived from it).
  ebs_Object &operator=(const ebs_Object &objectA) override;
  const ebs_ClassId &pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream &write(esm_OutStream &outA) const override;
  esm_InStream &read(esm_InStream &inA) override;
  void free() override {}

  evc_Relator &operator=(const evc_Relator &relatorA) override;
  // vcv_SdkCue and its derived classes.
  bool cue1(const ebs_ClassId &classIdA) const override;
  bool cue2(const ebs_ClassId &classIdA) const override;
  // The objects of the two references, or null.
  const evc_Clusterer *clustererPtr() const override;
  const evc_ClusterRelator *clusterRelatorPtr() const override;
  // 0xFFFFFFFF: any format.
  uint32 cueFormatId() const override;
  // The thread-safety callback's answer; false while none is connected.
  bool simIsThreadSafe() const override;
  // Both cues must be of exactly the class vcv_SdkCue.
  float sim(const evc_Cue &cue1A, const evc_Cue &cue2A) const override;
  // Counts in words; see the class comment.
  float sim(const uint32 *arr1A, int32 arr1SizeA, const uint32 *arr2A,
            int32 arr2SizeA) const override;
  // True while no owner is connected.
  bool needsParent() const override;
  // Takes the owner and the callbacks of another plug-in relator.
  void setParent(const ebs_Object *objectPtrA) override;

  // Every field, the references cloned, the owner and callbacks as they are.
  virtual vcv_RelatorPluginRelator &operator=(const vcv_RelatorPluginRelator &relatorA);

  // Stores the owner and the two callbacks.
  void init(void *parentA, vcv_SimCallback simCallbackA,
            vcv_ThreadSafeCallback threadSafeCallbackA);
  void *pluginParent() const { return parentE; }

  ebs_ObjectRef clustererRefE;
  ebs_ObjectRef clusterRelatorRefE;
  ebs_ObjectRef simMapRefE;
  bool compactHeaderE;
  uint32 idMaskE;

 private:
  void *parentE;
  vcv_SimCallback simCallbackE;
  vcv_ThreadSafeCallback threadSafeCallbackE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCV_RELATOR_PLUGIN_RELATOR_H_
