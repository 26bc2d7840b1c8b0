// The toolkit's handle of a gallery search engine: a searcher (evc_Searcher)
// read from a module file or memory block.
//
// The caller assigns a gallery of face templates with a vtk_Relator and then
// asks, for a probe template, for the best-matching gallery entries (their
// 0-based positions in the assigned array) with their similarities, best
// first. A search engine may build cluster data over its gallery step by
// step and save or load it.
//
// Nothing is copied: the gallery templates must stay valid and unchanged
// from assign until the next assign or the end of the handle, and the
// vtk_Relator with its relator in force while the gallery is searched.
// Every template handed in is tested for integrity, whatever the relator
// handle's own check says. A copy of a handle has the searcher's
// configuration but no gallery. Errors are vtk_Error whose text begins with
// the operation's signature; internal errors are wrapped as
// "<signature>:\n<internal message>".
#ifndef VISION_ZENDRIK_LEGACY_VTK_SEARCH_ENGINE_H_
#define VISION_ZENDRIK_LEGACY_VTK_SEARCH_ENGINE_H_

#include "vision/zendrik_legacy/ert/Types.h"
#include "vision/zendrik_legacy/vtk/Error.h"

class ebs_ObjectArr;
class ebs_ObjectRef;
class evc_Searcher;
class vtk_Relator;

class vtk_SearchEngine {
 public:
  // No searcher, no gallery.
  vtk_SearchEngine();
  // A clone of the other's searcher, without its gallery.
  vtk_SearchEngine(const vtk_SearchEngine& engineA);
  virtual ~vtk_SearchEngine();

  // A clone of the other's searcher; this handle's gallery stays as it was,
  // but the new searcher knows none until the next assign.
  virtual vtk_SearchEngine& operator=(const vtk_SearchEngine& engineA);

  // Reads the searcher from the named file (no search path) or the block,
  // text or binary; it replaces the earlier one and knows no gallery. A
  // file or block holding no searcher (or nothing) is refused and leaves
  // the handle without one; a read that fails keeps the earlier one.
  void read(const char* fileA);
  void read(const void* bufferPtrA, unsigned int bufferSizeA);

  // Gives the searcher the gallery of countA templates and the relator in
  // force of relatorA. A template that fails the integrity test refuses the
  // whole gallery and keeps the earlier one.
  void assign(const void* const* templatePtrArrA, int countA, const vtk_Relator& relatorA);
  // One step of building the cluster data: true while steps remain; the
  // completed fraction goes to *completedPtrA when it is not null.
  bool clusterStep(float* completedPtrA);
  // The cluster data to the named file (binary; created or truncated), or
  // from it (text or binary).
  void saveClusterData(const char* fileA) const;
  void loadClusterData(const char* fileA);
  // The at most sizeA gallery entries most similar to the probe: entry i of
  // idxArrA and simArrA receives the i-th best match's position and
  // similarity; entries the searcher does not fill hold -1 and 0. Returns
  // the number of matches.
  int search(const void* probeTemplateA, int sizeA, int* idxArrA, float* simArrA) const;

 private:
  // The searcher held, or vtk_Error.
  evc_Searcher& searcher(const char* signatureA) const;
  // Takes the reference read, or refuses it and holds no searcher.
  void take(ebs_ObjectRef& loadedA, const char* signatureA, const char* fileA);

  ebs_ObjectRef* enginePtrE;
  ebs_ObjectArr* galleryPtrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTK_SEARCH_ENGINE_H_
