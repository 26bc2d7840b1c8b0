/*
 * Wraps a loaded evc_Clusterer behind the toolkit handle vtk_Clusterer, and carries each
 * template's clustering input and output in vtk_ClusterInfo. Each constructor allocates the
 * handle's own ebs_ObjectRef. Reading from a file or a buffer loads into a local reference and
 * hands it to take, which swaps it in and checks that it is a clusterer that supports the new
 * interface. Each accessor first resolves the held object through clusterer() and then forwards
 * the call through clustererCall, which turns internal errors into vtk errors. The three
 * clustering operations share run: it validates the arguments, builds records that point at the
 * caller's templates, calls the clusterer and copies the ids and confidences back.
 */
#include "vision/zendrik_legacy/vtk/Clusterer.h"

#include <memory>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/Job.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/evc/Template.h"
#include "vision/zendrik_legacy/vtk/LoadedObject.h"
#include "vision/zendrik_legacy/vtk/Processor.h"
#include "vision/zendrik_legacy/vtk/Relator.h"

namespace {

// The class rows used for type checks: row 0x16 of the evc table for clusterers, and row 0x2D of
// the ebs table for processor plugs.
const ebs_ClassId& clustererRow() { return evc_classIdArrG[0x16]; }
const ebs_ClassId& processorPlugRow() { return ebs_classIdArrG[0x2D]; }

}  // namespace

// ---------------------------------------------------------------------------
// vtk_ClusterInfo

vtk_ClusterInfo::vtk_ClusterInfo()
    : templatePtr(nullptr),
      inClusterId(0),
      inRepelId(0),
      inAttractId(0),
      outClusterId(0),
      outConfidence(0.0f) {}

// Delegates to the default constructor first, so every field is set before the assignment copies.
vtk_ClusterInfo::vtk_ClusterInfo(const vtk_ClusterInfo& infoA) : vtk_ClusterInfo() {
  *this = infoA;
}

vtk_ClusterInfo& vtk_ClusterInfo::operator=(const vtk_ClusterInfo& infoA) {
  if (this == &infoA) return *this;
  // Only the pointer is copied; the info does not take the template over.
  templatePtr = infoA.templatePtr;
  inClusterId = infoA.inClusterId;
  inRepelId = infoA.inRepelId;
  inAttractId = infoA.inAttractId;
  outClusterId = infoA.outClusterId;
  outConfidence = infoA.outConfidence;
  return *this;
}

// run calls this for every entry, through vtk_Clusterer::checkConsistency, before clustering.
void vtk_ClusterInfo::checkConsistency() const {
  static const char kSignature[] = "void vtk_ClusterInfo::checkConsistency() const";
  if (templatePtr == nullptr) throw ert_Error("%s:\ntemplate pointer is NULL\n", kSignature);
  if (!evc_consistent(templatePtr)) throw ert_Error("%s:\ntemplate is inconsistent\n", kSignature);
}

// ---------------------------------------------------------------------------
// vtk_Clusterer

vtk_Clusterer::vtk_Clusterer() : refPtrE(new ebs_ObjectRef()) {}

// The reference is allocated before the assignment, because operator= swaps into *refPtrE.
vtk_Clusterer::vtk_Clusterer(const vtk_Clusterer& clustererA) : refPtrE(new ebs_ObjectRef()) {
  *this = clustererA;
}

vtk_Clusterer::~vtk_Clusterer() { delete refPtrE; }

vtk_Clusterer& vtk_Clusterer::operator=(const vtk_Clusterer& clustererA) {
  if (this == &clustererA) return *this;
  // The copy is made into a local and swapped in only on success, so a failing copy leaves this
  // handle as it was.
  ebs_ObjectRef copy;
  vtk_convertErrors(vtk_PLAIN,
                    "vtk_Clusterer& vtk_Clusterer::operator=( const vtk_Clusterer& clustererA )",
                    [&] { copy = *clustererA.refPtrE; });
  refPtrE->swap(copy);
  return *this;
}

void vtk_Clusterer::take(ebs_ObjectRef& loadedA, const char* signatureA, const char* fileA) {
  // The swap happens before the checks, so when take throws, the handle already holds the loaded
  // object and loadedA holds the previous one.
  refPtrE->swap(loadedA);
  const evc_Clusterer& loaded =
      vtk_loadedAs<evc_Clusterer>(*refPtrE, clustererRow(), signatureA, fileA);
  if (!loaded.supportsNewInterface()) {
    // File reads always pass a non-null name, so they get this message; buffer reads pass nullptr
    // and get the shorter one below.
    if (fileA != nullptr) {
      throw vtk_Error(
          "%s:\nClusterer %s in file %s does not support this interface.\nYou might have "
          "selected the wrong module file.\n",
          signatureA, loaded.pid().name(), fileA);
    }
    throw vtk_Error(
        "%s:\nClusterer %s does not support this interface.\nYou might have selected the wrong "
        "module.\n",
        signatureA, loaded.pid().name());
  }
}

void vtk_Clusterer::read(const char* fileA) {
  static const char kSignature[] = "void vtk_Clusterer::read( const char* fileA )";
  // A null name is replaced by an empty string, both for reading and for messages.
  const char* file = fileA == nullptr ? "" : fileA;
  ebs_ObjectRef loaded;
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] { loaded.read(file); });
  take(loaded, kSignature, file);
}

void vtk_Clusterer::read(const void* bufferPtrA, unsigned int bufferSizeA) {
  static const char kSignature[] =
      "void vtk_Clusterer::read( const void* bufferPtrA, unsigned int bufferSizeA )";
  ebs_ObjectRef loaded;
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] { vtk_readBlock(loaded, bufferPtrA, bufferSizeA); });
  take(loaded, kSignature, nullptr);
}

// This is const but returns a mutable clusterer, so the setters use it as well.
evc_Clusterer& vtk_Clusterer::clusterer(const char* signatureA) const {
  ebs_Object* object = refPtrE->ptr();
  if (object == nullptr) throw vtk_Error("%s:\nclusterer was not loaded\n", signatureA);
  // Null when the held object is not of the clusterer row.
  evc_Clusterer* loaded = ebs_objectAs<evc_Clusterer>(*object, clustererRow());
  if (loaded == nullptr) {
    throw vtk_Error("%s:\ninvalid clusterer (%s)\n", signatureA, object->pid().name());
  }
  return *loaded;
}

namespace {

// The clusterer's answer to a call, with internal errors wrapped.
template <class Call>
auto clustererCall(const char* signatureA, Call&& callA) -> decltype(callA()) {
  // Returns whatever the wrapped call returns, so one helper serves the getters and the void
  // setters alike.
  return vtk_convertErrors(vtk_TRAILING_NEWLINE, signatureA, callA);
}

}  // namespace

int vtk_Clusterer::getThreads() const {
  static const char kSignature[] = "int vtk_Clusterer::getThreads() const";
  // The clusterer is resolved outside clustererCall, so the "not loaded" and "invalid clusterer"
  // errors keep their own format.
  const evc_Clusterer& held = clusterer(kSignature);
  return clustererCall(kSignature, [&] { return static_cast<int>(held.getThreads()); });
}

vtk_int64 vtk_Clusterer::getMemoryLimit() const {
  static const char kSignature[] = "vtk_int64 vtk_Clusterer::getMemoryLimit() const";
  const evc_Clusterer& held = clusterer(kSignature);
  return clustererCall(kSignature, [&] { return static_cast<vtk_int64>(held.getMemoryLimit()); });
}

vtk_int64 vtk_Clusterer::getMemoryUsed() const {
  static const char kSignature[] = "vtk_int64 vtk_Clusterer::getMemoryUsed() const";
  const evc_Clusterer& held = clusterer(kSignature);
  return clustererCall(kSignature, [&] { return static_cast<vtk_int64>(held.getMemoryUsed()); });
}

float vtk_Clusterer::getMinEfficiency() const {
  static const char kSignature[] = "float vtk_Clusterer::getMinEfficiency() const";
  const evc_Clusterer& held = clusterer(kSignature);
  return clustererCall(kSignature, [&] { return held.getMinEfficiency(); });
}

float vtk_Clusterer::getEfficiency() const {
  static const char kSignature[] = "float vtk_Clusterer::getEfficiency() const";
  const evc_Clusterer& held = clusterer(kSignature);
  return clustererCall(kSignature, [&] { return held.getEfficiency(); });
}

bool vtk_Clusterer::supportsProcessor() const {
  static const char kSignature[] = "bool vtk_Clusterer::supportsProcessor() const";
  const evc_Clusterer& held = clusterer(kSignature);
  return clustererCall(kSignature, [&] { return held.supportsProcessor(); });
}

void vtk_Clusterer::setThreads(int threadsA) {
  static const char kSignature[] = "void vtk_Clusterer::setThreads( int threadsA )";
  evc_Clusterer& held = clusterer(kSignature);
  clustererCall(kSignature, [&] { held.setThreads(threadsA); });
}

void vtk_Clusterer::setMemoryLimit(vtk_int64 bytesA) {
  static const char kSignature[] = "void vtk_Clusterer::setMemoryLimit( vtk_int64 bytesA )";
  evc_Clusterer& held = clusterer(kSignature);
  clustererCall(kSignature, [&] { held.setMemoryLimit(bytesA); });
}

void vtk_Clusterer::setMinEfficiency(float efficiencyA) {
  static const char kSignature[] = "void vtk_Clusterer::setMinEfficiency( float efficiencyA )";
  evc_Clusterer& held = clusterer(kSignature);
  clustererCall(kSignature, [&] { held.setMinEfficiency(efficiencyA); });
}

void vtk_Clusterer::setProcessorPlug(ebs_Object* plugA) {
  static const char kSignature[] = "void vtk_Clusterer::setProcessor( ebs_Object* plugA )";
  evc_Clusterer& held = clusterer(kSignature);
  ebs_Processor* processor = nullptr;
  // A null plug clears the clusterer's processor; a non-null plug must be of the processor row.
  if (plugA != nullptr) {
    processor = ebs_objectAs<ebs_Processor>(*plugA, processorPlugRow());
    if (processor == nullptr) {
      throw vtk_Error("%s:\ninvalid processor (%s)\n", kSignature, plugA->pid().name());
    }
  }
  clustererCall(kSignature, [&] { held.setProcessor(processor); });
}

void vtk_Clusterer::setProcessor(vtk_Processor* processorPtrA) {
  // Passes the processor's plug, or nullptr when no processor is given.
  setProcessorPlug(processorPtrA == nullptr ? nullptr : processorPtrA->plug());
}

int vtk_Clusterer::run(Operation operationA, const char* signatureA, const vtk_Relator& relatorA,
                       float thresholdA, int sizeA, vtk_ClusterInfo* infoArrA) const {
  // Checked in this order: clusterer loaded, relator loaded, size not negative, array present when
  // the size is positive, and every template consistent.
  const evc_Clusterer& held = clusterer(signatureA);
  const evc_Relator* inForce = relatorA.internalRelatorPtr();
  if (inForce == nullptr) throw vtk_Error("%s:\nrelator was not loaded\n", signatureA);
  if (sizeA < 0) throw vtk_Error("%s:\nsizeA (%i) is negative\n", signatureA, sizeA);
  if (sizeA > 0 && infoArrA == nullptr) throw vtk_Error("%s:\ninfoArrA is NULL\n", signatureA);
  clustererCall(signatureA, [&] { checkConsistency(sizeA, infoArrA); });
  // The clusterer's records point at the caller's templates, not copies.
  std::unique_ptr<evc_ExtCue[]> cues(new evc_ExtCue[sizeA > 0 ? sizeA : 1]);
  evc_CueInfoArr records;
  evc_ExtRelator relator;
  const int result = clustererCall(signatureA, [&] {
    records.size(sizeA, false);
    for (int i = 0; i < sizeA; ++i) {
      cues[i].templatePtr(static_cast<const uint32*>(infoArrA[i].templatePtr));
      evc_CueInfo& record = records[i];
      record.cuePtr(&cues[i]);
      record.inClusterId(infoArrA[i].inClusterId);
      record.inRepelId(infoArrA[i].inRepelId);
      record.inAttractId(infoArrA[i].inAttractId);
    }
    relator.relator(inForce);
    // Any operation other than CREATE or ASSIGN is run as a merge.
    switch (operationA) {
      case CREATE:
        return static_cast<int>(held.createClusters(relator, thresholdA, records));
      case ASSIGN:
        return static_cast<int>(held.assignClusters(relator, thresholdA, records));
      default:
        return static_cast<int>(held.mergeClusters(relator, thresholdA, records));
    }
  });
  // Reached only when the clusterer returns normally, so after an error the output fields in
  // infoArrA are left unchanged.
  for (int i = 0; i < sizeA; ++i) {
    infoArrA[i].outClusterId = records[i].outClusterId();
    infoArrA[i].outConfidence = records[i].outConfidence();
  }
  return result;
}

// Each public operation passes its own signature, so run's errors name the method the caller used.
int vtk_Clusterer::createClusters(const vtk_Relator& relatorA, float thresholdA, int sizeA,
                                  vtk_ClusterInfo* infoArrA) const {
  return run(
      CREATE,
      "int vtk_Clusterer::createClusters( const vtk_Relator& relatorA, float thresholdA, int "
      "sizeA, vtk_ClusterInfo* infoArrA ) const",
      relatorA, thresholdA, sizeA, infoArrA);
}

int vtk_Clusterer::assignClusters(const vtk_Relator& relatorA, float thresholdA, int sizeA,
                                  vtk_ClusterInfo* infoArrA) const {
  return run(
      ASSIGN,
      "int vtk_Clusterer::assignClusters( const vtk_Relator& relatorA, float thresholdA, int "
      "sizeA, vtk_ClusterInfo* infoArrA ) const",
      relatorA, thresholdA, sizeA, infoArrA);
}

int vtk_Clusterer::mergeClusters(const vtk_Relator& relatorA, float thresholdA, int sizeA,
                                 vtk_ClusterInfo* infoArrA) const {
  return run(MERGE,
             "int vtk_Clusterer::mergeClusters( const vtk_Relator& relatorA, float thresholdA, int "
             "sizeA, vtk_ClusterInfo* infoArrA ) const",
             relatorA, thresholdA, sizeA, infoArrA);
}

void vtk_Clusterer::checkConsistency(int sizeA, const vtk_ClusterInfo* infoArrA) const {
  // Repeats run's null check so that this method can be called on its own; the ert_Error it throws
  // reaches run's caller converted by clustererCall.
  if (sizeA > 0 && infoArrA == nullptr) {
    throw ert_Error("%s:\ninfoArrA is NULL\n",
                    "void vtk_Clusterer::checkConsistency( int sizeA, const vtk_ClusterInfo* "
                    "infoArrA ) const");
  }
  for (int i = 0; i < sizeA; ++i) infoArrA[i].checkConsistency();
}
