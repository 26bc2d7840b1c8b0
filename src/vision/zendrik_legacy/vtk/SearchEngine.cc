/*
 * Wraps a searcher object, held through an ebs_ObjectRef, behind the handle's calls, and keeps the
 * gallery it was last given in an owned ebs_ObjectArr. Reads go through take, which accepts only
 * objects of the searcher class and otherwise leaves the handle without one. assign checks every
 * template before it wraps the templates as evc_ExtCue objects and hands them, with an
 * evc_ExtRelator bound to the relator in force, to the searcher. The cluster and search calls
 * reach the searcher only through searcher(), which throws while none is held, so read must come
 * before assign and assign before a useful search. Internal errors are rewrapped by
 * vtk_convertErrors under each call's signature text.
 */
#include "vision/zendrik_legacy/vtk/SearchEngine.h"

#include <memory>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/evc/Template.h"
#include "vision/zendrik_legacy/vtk/LoadedObject.h"
#include "vision/zendrik_legacy/vtk/Relator.h"

namespace {

// The registry entry that both the class test in take and the cast in searcher() use, so the two
// always agree on what counts as a searcher.
const ebs_ClassId& searcherRow() { return evc_classIdArrG[0x18]; }

// Signature texts that begin the error messages; the tests compare them character for character,
// so any change here must be matched there.
const char kAssignSignature[] =
    "void vtk_SearchEngine::assign( const void** templatePtrArrA , const vtk_Relator& relatorA )";
const char kSearchSignature[] =
    "int vtk_SearchEngine::search( const void* probeTemplateA, int sizeA, int* idxArrA, float* "
    "simArrA ) const";
// A format string whose %s takes the signature of the call that failed; assign and search share
// it.
const char kTemplateCheckFailed[] = "%s:\nTemplate-consistency check failed.";

}  // namespace

// Both members are raw pointers owned by the handle and never null after construction; the
// destructor deletes them.
vtk_SearchEngine::vtk_SearchEngine()
    : enginePtrE(new ebs_ObjectRef()), galleryPtrE(new ebs_ObjectArr()) {}

// Delegating first makes both pointers valid before operator= runs, and operator= copies only the
// searcher, so a new copy starts with an empty gallery.
vtk_SearchEngine::vtk_SearchEngine(const vtk_SearchEngine& engineA) : vtk_SearchEngine() {
  *this = engineA;
}

vtk_SearchEngine::~vtk_SearchEngine() {
  // The searcher points at the gallery: it goes first.
  delete enginePtrE;
  delete galleryPtrE;
}

// The other's searcher is copied into a local first, under error conversion, so a failing copy
// throws before this handle changes. galleryPtrE is not touched, which means the new searcher is
// paired with no gallery until the next assign.
vtk_SearchEngine& vtk_SearchEngine::operator=(const vtk_SearchEngine& engineA) {
  if (this == &engineA) return *this;
  ebs_ObjectRef copy;
  vtk_convertErrors(
      vtk_PLAIN, "vtk_SearchEngine& vtk_SearchEngine::operator=( const vtk_SearchEngine& engineA )",
      [&] { copy = *engineA.enginePtrE; });
  // After the swap, the local holds the previous searcher and releases it when it goes out of
  // scope.
  enginePtrE->swap(copy);
  return *this;
}

// A null object and an object of another class are both refused. For example, a block that holds a
// relator gives "Invalid search engine (eai_WordRelator) loaded", and a path given in fileA adds
// "in file (...)" to the message.
void vtk_SearchEngine::take(ebs_ObjectRef& loadedA, const char* signatureA, const char* fileA) {
  const ebs_Object* object = loadedA.ptr();
  if (object == nullptr || !object->pid().is(searcherRow())) {
    // Later calls find no searcher rather than an object of another class.
    enginePtrE->free();
    const char* className = object == nullptr ? "NULL" : object->pid().name();
    if (fileA != nullptr) {
      throw vtk_Error("%s:\nInvalid search engine (%s) in file (%s)\n", signatureA, className,
                      fileA);
    }
    throw vtk_Error("%s:\nInvalid search engine (%s) loaded\n", signatureA, className);
  }
  // On success the loaded reference and the held one trade places, so the caller's local releases
  // the earlier searcher.
  enginePtrE->swap(loadedA);
}

void vtk_SearchEngine::read(const char* fileA) {
  static const char kSignature[] = "void vtk_SearchEngine::read( const char* fileA )";
  // A null path becomes the empty string, so both the read and the "in file (%s)" message get a
  // valid C string.
  const char* file = fileA == nullptr ? "" : fileA;
  ebs_ObjectRef loaded;
  // A read that throws leaves here before take runs, so the earlier searcher stays in force.
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] { loaded.read(file); });
  take(loaded, kSignature, file);
}

void vtk_SearchEngine::read(const void* bufferPtrA, unsigned int bufferSizeA) {
  static const char kSignature[] =
      "void vtk_SearchEngine::read( void* bufferPtrA, uint32 bufferSizeA )";
  ebs_ObjectRef loaded;
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] { vtk_readBlock(loaded, bufferPtrA, bufferSizeA); });
  take(loaded, kSignature, nullptr);
}

// Throws both when the reference is empty and when the cast gives null, so a caller never receives
// a reference to a missing object.
evc_Searcher& vtk_SearchEngine::searcher(const char* signatureA) const {
  evc_Searcher* held =
      enginePtrE->empty() ? nullptr : ebs_objectAs<evc_Searcher>(*enginePtrE->ptr(), searcherRow());
  if (held == nullptr) {
    throw vtk_Error("%s:\nSearch-Engine module not loaded. Load a module with function 'read'.\n",
                    signatureA);
  }
  return *held;
}

// The checks run in a fixed order (searcher, relator in force, count, array, then each template),
// and they all finish before anything is allocated, so any refusal leaves the earlier gallery and
// searcher as they were.
void vtk_SearchEngine::assign(const void* const* templatePtrArrA, int countA,
                              const vtk_Relator& relatorA) {
  evc_Searcher& held = searcher(kAssignSignature);
  const evc_Relator* inForce = relatorA.internalRelatorPtr();
  if (inForce == nullptr) {
    throw vtk_Error(
        "%s:\nRelator module not loaded. Load a module with function 'vtk_Relator::read'\n",
        kAssignSignature);
  }
  if (countA < 0) throw vtk_Error("%s:\ncountA (%i) is negative\n", kAssignSignature, countA);
  // A count of zero accepts a null array; this is how the tests empty a gallery.
  if (countA > 0 && templatePtrArrA == nullptr) {
    throw vtk_Error("%s:\ntemplatePtrArrA is NULL\n", kAssignSignature);
  }
  for (int i = 0; i < countA; ++i) {
    if (!evc_consistent(templatePtrArrA[i]))
      throw vtk_Error(kTemplateCheckFailed, kAssignSignature);
  }
  // The new gallery replaces the earlier one only once the searcher took
  // it, so that a refusing searcher never keeps pointers into freed cues.
  std::unique_ptr<ebs_ObjectArr> gallery(new ebs_ObjectArr());
  vtk_convertErrors(vtk_PLAIN, kAssignSignature, [&] {
    for (int i = 0; i < countA; ++i) {
      // The cue stores only the caller's pointer, so the template words have to outlive this
      // gallery.
      evc_ExtCue* cue = new evc_ExtCue();
      cue->templatePtr(static_cast<const uint32*>(templatePtrArrA[i]));
      ebs_ObjectPtr owner;
      // The ebs_ObjectPtr takes ownership of the cue, so the gallery array releases it.
      owner.adopt(cue);
      gallery->add().objectPtr(owner);
    }
    evc_ExtRelator relator;
    relator.relator(inForce);
    // If the searcher throws here, the unique_ptr frees the half-built array and galleryPtrE still
    // holds the gallery the searcher had before.
    held.assign(*gallery, relator);
  });
  // The old gallery is freed only after the searcher accepted the new one.
  delete galleryPtrE;
  galleryPtrE = gallery.release();
}

bool vtk_SearchEngine::clusterStep(float* completedPtrA) {
  static const char kSignature[] = "bool vtk_SearchEngine::clusterStep( float* completedPtrA )";
  evc_Searcher& held = searcher(kSignature);
  return vtk_convertErrors(vtk_PLAIN, kSignature, [&] { return held.clusterStep(completedPtrA); });
}

void vtk_SearchEngine::saveClusterData(const char* fileA) const {
  static const char kSignature[] =
      "void vtk_SearchEngine::saveClusterData( const char* fileA ) const";
  const evc_Searcher& held = searcher(kSignature);
  vtk_convertErrors(vtk_PLAIN, kSignature,
                    [&] { held.saveClusterData(fileA == nullptr ? "" : fileA, esm_IO_BINARY); });
}

void vtk_SearchEngine::loadClusterData(const char* fileA) {
  static const char kSignature[] = "void vtk_SearchEngine::loadClusterData( const char* fileA )";
  evc_Searcher& held = searcher(kSignature);
  vtk_convertErrors(vtk_PLAIN, kSignature,
                    [&] { held.loadClusterData(fileA == nullptr ? "" : fileA); });
}

// The checks run in this order: searcher, probe integrity, then the arrays, which are required
// only when sizeA is positive. With sizeA 0, null arrays pass and the only effect is the probe
// check.
int vtk_SearchEngine::search(const void* probeTemplateA, int sizeA, int* idxArrA,
                             float* simArrA) const {
  const evc_Searcher& held = searcher(kSearchSignature);
  if (!evc_consistent(probeTemplateA)) throw vtk_Error(kTemplateCheckFailed, kSearchSignature);
  if (sizeA > 0 && (idxArrA == nullptr || simArrA == nullptr)) {
    throw vtk_Error("%s:\n%s is NULL\n", kSearchSignature,
                    idxArrA == nullptr ? "idxArrA" : "simArrA");
  }
  // Pre-filling means every slot the searcher does not reach reads -1 and 0.0f. A gallery of 3
  // searched with sizeA 5 leaves slots 3 and 4 as -1 and 0.
  for (int i = 0; i < sizeA; ++i) {
    idxArrA[i] = -1;
    simArrA[i] = 0.0f;
  }
  return vtk_convertErrors(vtk_PLAIN, kSearchSignature, [&] {
    evc_ExtCue probe;
    probe.templatePtr(static_cast<const uint32*>(probeTemplateA));
    ebs_IntArr indices;
    ebs_FloatArr similarities;
    int found = held.search(probe, sizeA, indices, similarities);
    // A searcher never hands back more than was asked for and it gave.
    if (found > sizeA) found = sizeA;
    // Clamping to the lengths of both result arrays keeps the copy loop inside what the searcher
    // actually returned.
    if (found > indices.size()) found = indices.size();
    if (found > similarities.size()) found = similarities.size();
    for (int i = 0; i < found; ++i) {
      idxArrA[i] = indices[i];
      simArrA[i] = similarities[i];
    }
    // A negative count from the searcher is reported as 0, and no slot is copied.
    return found < 0 ? 0 : found;
  });
}
