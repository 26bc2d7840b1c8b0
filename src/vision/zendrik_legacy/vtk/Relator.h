// The toolkit's handle for comparing face-recognition templates.
//
// A template is an opaque block of 32-bit words whose first word is its size
// in bytes and whose words sum to 0xFFFFFFFF. vtk_Relator compares two
// templates, or a probe with a window of a gallery the caller keeps in
// memory, through the relator in force: the one of a relator module read
// from a file or memory block, or one a plug-in supplies (setPlugin). With
// none in force it falls back on the plain template similarity. Templates
// and galleries are borrowed, never copied; with the consistency check on
// (the default) every template is tested before it is used.
//
// The same handle groups templates into identity clusters, picks a
// representative subset and compares template sets, through the clusterer
// and the cluster relator that the relator in force carries (a relator
// module as a rule holds both). The caller may replace the pairwise
// similarity by a function of its own for one call.
//
// Failures are vtk_Error (Error.h) with the operation's signature text,
// except where an operation says that a relator's own error passes.
#ifndef VISION_ZENDRIK_LEGACY_VTK_RELATOR_H_
#define VISION_ZENDRIK_LEGACY_VTK_RELATOR_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/vtk/Error.h"

class evc_Relator;

// The caller's similarity of two whole templates (size word included); the
// context is passed through unchanged.
typedef float (*vtk_SimFuncPtr)(void* contextPtrA, const void* template1A, const void* template2A);

// What a vtk_Relator holds.
struct vtk_RelatorData {
  // The caller's gallery (borrowed) and its number of templates.
  const void* const* templatePtrArrE = nullptr;
  uint32 numberOfTemplatesE = 0;
  // Whether templates are tested for integrity before use.
  bool consistencyCheckE = true;
  // The object read by read(), owned.
  ebs_ObjectRef relatorModuleE;
  // The relator in force (borrowed): the module's, a plug-in's, or none.
  evc_Relator* relatorPtrE = nullptr;
};

class vtk_Relator {
 public:
  // No gallery, consistency check on, no module, no relator in force.
  vtk_Relator();
  vtk_Relator(const vtk_Relator& relatorA);
  // Releases the module; the gallery and a plug-in relator stay the
  // caller's.
  virtual ~vtk_Relator();

  // Clears the gallery, copies the consistency flag and a clone of the
  // module, whose relator is then in force (none without a module); a
  // plug-in in force in the source is not carried over.
  virtual vtk_Relator& operator=(const vtk_Relator& relatorA);

  vtk_RelatorData* relatorData() { return dataPtrE; }
  const vtk_RelatorData* relatorData() const { return dataPtrE; }
  // The relator in force, or null.
  evc_Relator* internalRelatorPtr() const { return dataPtrE->relatorPtrE; }
  // The template format of the relator in force; 0xFFFFFFFF (-1) with none.
  int templateId() const;
  void consistencyCheck(bool checkA) { dataPtrE->consistencyCheckE = checkA; }

  // Loads a relator module from the named file (no search path) or from a
  // memory block (type detected; the caller keeps the block) and puts its
  // relator in force, replacing a plug-in. The module must hold an
  // evc_Relator; a retired sow-grow relator is refused (and stays held). A
  // module that cannot be read leaves the handle as it was; one that holds
  // no relator (or nothing) leaves no relator in force.
  void read(const char* fileA);
  void read(const void* bufferPtrA, uint32 bufferSizeA);
  // Puts a relator the caller keeps alive in force (a plug-in's plug());
  // null returns to the module's relator. Any other object is refused and
  // changes nothing.
  void setPlugin(ebs_Object* pluginPtrA);

  // The similarity of two templates.
  float compare(const void* templatePtr1A, const void* templatePtr2A) const;
  // Borrows the caller's gallery: the array and the templates must stay
  // valid and unchanged while it is used. With the check on, every template
  // is tested first; a failure keeps the previous gallery.
  void assignGallery(const void* const* templatePtrArrA, uint32 numberOfTemplatesA);
  // The similarities of the probe to gallery entries startA, startA + 1, ...
  // (at most countA, none beyond the gallery) into simArrA; returns their
  // number.
  uint32 compareToGallery(const void* probeTemplateBufA, float* simArrA, uint32 startA,
                          uint32 countA) const;
  // The relator's deep check of one template; its report goes into the
  // buffer (zero-padded to messageBufSizeA bytes, not terminated when it
  // fills them). Requires a relator in force; the relator's own errors pass.
  bool isConsistent(const void* templatePtrA, char* messageBufA, int messageBufSizeA) const;

  // --- Clustering ----------------------------------------------------------
  //
  // The templates are checked (with the check on), then handed to the
  // clusterer of the relator in force. idArrA holds one cluster id per
  // template (-1: none) in and out. thresholdA and maxClusterSizeA (-1:
  // the clusterer's defaults) pass to the clusterer; simFuncPtrA, when
  // given, replaces the pairwise similarity for this call. Returns the
  // clusterer's result.
  uint32 createClusters(const void* const* templatePtrArrA, int32* idArrA,
                        uint32 numberOfTemplatesA, float thresholdA = -1,
                        int32 maxClusterSizeA = -1, vtk_SimFuncPtr simFuncPtrA = nullptr,
                        void* contextPtrA = nullptr) const;
  // Refused: ids are 32-bit.
  uint32 createClusters(const void* const* templatePtrArrA, long* idArrA, uint32 numberOfTemplatesA,
                        float thresholdA = -1, int32 maxClusterSizeA = -1,
                        vtk_SimFuncPtr simFuncPtrA = nullptr, void* contextPtrA = nullptr) const;
  // Assigns templates without a cluster to the clusters of the others.
  uint32 assignClusters(const void* const* templatePtrArrA, int32* idArrA,
                        uint32 numberOfTemplatesA, float thresholdA = -1,
                        vtk_SimFuncPtr simFuncPtrA = nullptr, void* contextPtrA = nullptr) const;
  // Refused: ids are 32-bit.
  uint32 assignClusters(const void* const* templatePtrArrA, long* idArrA, uint32 numberOfTemplatesA,
                        float thresholdA = -1, vtk_SimFuncPtr simFuncPtrA = nullptr,
                        void* contextPtrA = nullptr) const;
  // The indices (0-based) of a representative subset, at most
  // maxSubSetSizeA of them, into indexArrA; returns their number.
  uint32 createClusterSubSet(const void* const* templatePtrArrA, uint32 numberOfTemplatesA,
                             uint32 maxSubSetSizeA, uint32* indexArrA) const;
  // The similarity of two template sets, and of a probe to a set, by the
  // cluster relator of the relator in force (whose own errors pass).
  float compareClusters(const void* const* templatePtrArr1A, uint32 numberOfTemplates1A,
                        const void* const* templatePtrArr2A, uint32 numberOfTemplates2A) const;
  float compareToCluster(const void* probeTemplateBufA, const void* const* templatePtrArrA,
                         uint32 numberOfTemplatesA) const;

 private:
  vtk_RelatorData* dataPtrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTK_RELATOR_H_
