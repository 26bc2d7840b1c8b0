// The relator handle's clustering and set comparisons: the caller's
// templates go, wrapped and not copied, to the clusterer and the cluster
// relator that the relator in force carries.
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vtk/Relator.h"
#include "vision/zendrik_legacy/vtk/RelatorCommon.h"

namespace {

// These signature strings name the failing function in each vtk_Error; the first %s of every
// message format below receives one of them.
const char kClusteringCreateClusters[] =
    "uint32 vtk_Relator::createClusters( const void* const* templatePtrArrA, int32* idArrA, uint32 "
    "numberOfTemplatesA, float thresholdA, int32 maxClusterSizeA, vtk_SimFuncPtr simFuncPtrA, "
    "void* contextPtrA )";
const char kClusteringCreateClustersLong[] =
    "uint32 vtk_Relator::createClusters( const void* const* templatePtrArrA, long* idArrA, uint32 "
    "numberOfTemplatesA, float thresholdA, int32 maxClusterSizeA, vtk_SimFuncPtr simFuncPtrA, "
    "void* contextPtrA )";
const char kClusteringAssignClusters[] =
    "uint32 vtk_Relator::assignClusters( const void* const* templatePtrArrA, int32* idArrA, uint32 "
    "numberOfTemplatesA, float thresholdA, vtk_SimFuncPtr simFuncPtrA, void* contextPtrA )";
const char kClusteringAssignClustersLong[] =
    "uint32 vtk_Relator::assignClusters( const void* const* templatePtrArrA, long* idArrA, uint32 "
    "numberOfTemplatesA, float thresholdA, vtk_SimFuncPtr simFuncPtrA, void* contextPtrA )";
const char kClusteringCreateClusterSubSet[] =
    "uint32 vtk_Relator::createClusterSubSet( const void* const* templatePtrArrA, uint32 "
    "numberOfTemplatesA, uint32 maxSubSetSizeA, uint32* indexArrA ) const";
const char kClusteringCompareClusters[] =
    "float vtk_Relator::compareClusters( const void* const* templatePtrArr1A, uint32 "
    "numberOfTemplates1A, const void** templatePtrArr2A, uint32 numberOfTemplates2A ) const";
const char kClusteringCompareToCluster[] =
    "float vtk_Relator::compareToCluster( const void* probeTemplateBufA, const void* const* "
    "templatePtrArrA, uint32 numberOfTemplatesA ) const";

const char kClusteringRelatorMissing[] =
    "%s:\nRelator Module missing:\nThis function requires loading of a relator module file.";
const char kClusteringNotSupported[] =
    "%s:\nThe current relator module does not support this function.\nConsider loading another "
    "relator module.";
// Used only by the long* overloads, which refuse the call before any other check runs.
const char kClusteringLongIds[] =
    "%s:\nPlease use argument type int* for variable idArrA.\nOn 64bit systems 'long*' must not "
    "be casted into 'int*' or vice versa!";

// External cues pointing at the caller's templates.
void clusteringWrapTemplates(const void* const* templatePtrArrA, uint32 countA,
                             ebs_ObjectArr& cuesA) {
  // One slot per template; with countA 0 the array stays empty and templatePtrArrA is never read,
  // so a null array is accepted then.
  cuesA.size(static_cast<int32>(countA), false);
  for (uint32 i = 0; i < countA; ++i) {
    // Assigning a fresh evc_ExtCue puts a cue of that type into the slot, and the dynamic_cast
    // then reaches its setter. The cue keeps only the template's address, read as 32-bit words, so
    // the caller's templates must outlive the cues.
    auto& cue = dynamic_cast<evc_ExtCue&>(cuesA[static_cast<int32>(i)] = evc_ExtCue());
    cue.templatePtr(static_cast<const uint32*>(templatePtrArrA[i]));
  }
}

// The caller's similarity function behind the external relator's callback.
struct ClusteringExternalSim {
  // The caller's function and its context are kept together, so that one pointer can serve as the
  // callback's context.
  vtk_SimFuncPtr functionE;
  void* contextE;
};

// Adapts the external relator's callback to the caller's function: contextA is the
// ClusteringExternalSim set up by ClusteringCallRelator, and both templates go on unchanged with
// the caller's own context.
float clusteringExternalSim(void* contextA, const uint32* template1A, const uint32* template2A) {
  const auto* external = static_cast<const ClusteringExternalSim*>(contextA);
  return external->functionE(external->contextE, template1A, template2A);
}

// The relator of one call: the caller's function when given, else the
// relator in force on raw words; thread-safe when the relator in force is.
class ClusteringCallRelator {
 public:
  // externalE is declared, and therefore initialised, before relatorE, whose callback receives
  // externalE's address. The object is used where it is built, and the callback is valid only
  // while it lives. Without simFuncPtrA no callback is set and relatorE relates through relatorA.
  ClusteringCallRelator(const evc_Relator* relatorA, vtk_SimFuncPtr simFuncPtrA, void* contextPtrA)
      : externalE{simFuncPtrA, contextPtrA} {
    relatorE.relator(relatorA);
    if (simFuncPtrA != nullptr) relatorE.simCallback(&clusteringExternalSim, &externalE);
  }
  // Each public method builds one of these per call and uses the result only inside that call.
  const evc_Relator& relator() const { return relatorE; }

 private:
  ClusteringExternalSim externalE;
  evc_ExtRelator relatorE;
};

// The relator in force, which must carry a clusterer (with clustererA) or
// a cluster relator.
const evc_Relator& clusteringRelatorInForce(const vtk_RelatorData& dataA, const char* signatureA) {
  // A handle with no relator loaded gives the 'Relator Module missing' error, naming signatureA.
  if (dataA.relatorPtrE == nullptr) throw vtk_Error(kClusteringRelatorMissing, signatureA);
  return *dataA.relatorPtrE;
}

const evc_Clusterer& clusteringClustererOf(const vtk_RelatorData& dataA, const char* signatureA) {
  // The relator is checked before its clusterer, so 'missing' is always reported ahead of 'not
  // supported'.
  const evc_Clusterer* clusterer = clusteringRelatorInForce(dataA, signatureA).clustererPtr();
  if (clusterer == nullptr) throw vtk_Error(kClusteringNotSupported, signatureA);
  return *clusterer;
}

// Same order as clusteringClustererOf, for the comparisons, which need a cluster relator instead
// of a clusterer.
const evc_ClusterRelator& clusteringClusterRelatorOf(const vtk_RelatorData& dataA,
                                                     const char* signatureA) {
  const evc_ClusterRelator* clusterRelator =
      clusteringRelatorInForce(dataA, signatureA).clusterRelatorPtr();
  if (clusterRelator == nullptr) throw vtk_Error(kClusteringNotSupported, signatureA);
  return *clusterRelator;
}

// Runs a clusterer call; its internal errors become the "Relator Error"
// message with the internal message appended.
template <class Work>
auto clusteringClustererCall(const char* signatureA, Work&& workA) -> decltype(workA()) {
  // Only ert_Error is translated; a vtk_Error or any other exception thrown by workA passes out
  // unchanged. Callers run their checks before this wrapper, so those messages stay unwrapped.
  try {
    return workA();
  } catch (const ert_Error& errorA) {
    throw vtk_Error(
        "%s:\nRelator Error (Please check if the correct relator module was loaded).\nOriginal "
        "error message:\n%s",
        signatureA, errorA.msg());
  }
}

// Runs runA on the caller's id array, handed over in place; a clusterer
// that gives the array storage of its own has its ids copied back.
template <class Run>
uint32 clusteringWithCallerIds(int32* idArrA, uint32 countA, Run&& runA) {
  ebs_IntArr ids;
  // The array views the caller's memory. A clusterer that writes in place therefore fills idArrA
  // directly, and it also sees the ids already stored there, which assignClusters passes on.
  ids.view(idArrA, static_cast<int32>(countA));
  const int32 result = runA(ids);
  // The storage moved because the clusterer resized or replaced the array. At most countA ids are
  // copied back: with countA 5 and 8 entries only the first 5 go to idArrA, and with 3 entries the
  // last two keep what they held.
  if (ids.arrPtr() != idArrA) {
    const int32 n =
        ids.size() < static_cast<int32>(countA) ? ids.size() : static_cast<int32>(countA);
    for (int32 i = 0; i < n; ++i) idArrA[i] = ids[i];
  }
  return static_cast<uint32>(result);
}

// The checks every clustering call makes first, in their order; returns the
// clusterer to call.
const evc_Clusterer& clusteringCheckClustering(const vtk_RelatorData& dataA,
                                               const void* const* templatePtrArrA, int32* idArrA,
                                               uint32 countA, const char* signatureA) {
  // Templates are checked first, so broken ones are reported even with no relator loaded. Then
  // come the relator, its clusterer and idArrA, the order the error tests expect.
  if (!vtk_templatesSound(templatePtrArrA, countA, dataA.consistencyCheckE)) {
    throw vtk_Error("%s:\nConsistency check failed.", signatureA);
  }
  const evc_Clusterer& clusterer = clusteringClustererOf(dataA, signatureA);
  // A null idArrA is accepted only with no templates, since nothing would then be written.
  if (countA > 0 && idArrA == nullptr) throw vtk_Error("%s:\nidArrA is NULL", signatureA);
  return clusterer;
}

}  // namespace

// Returns what the clusterer's createClusters returns (2 for the two groups in the tests) and
// writes one id per template into idArrA. The checks run outside clusteringClustererCall; the
// cues, the relator and the id view are built inside it, so their ert_Errors get wrapped.
uint32 vtk_Relator::createClusters(const void* const* templatePtrArrA, int32* idArrA,
                                   uint32 numberOfTemplatesA, float thresholdA,
                                   int32 maxClusterSizeA, vtk_SimFuncPtr simFuncPtrA,
                                   void* contextPtrA) const {
  const evc_Clusterer& clusterer = clusteringCheckClustering(
      *dataPtrE, templatePtrArrA, idArrA, numberOfTemplatesA, kClusteringCreateClusters);
  return clusteringClustererCall(kClusteringCreateClusters, [&] {
    ebs_ObjectArr cues;
    clusteringWrapTemplates(templatePtrArrA, numberOfTemplatesA, cues);
    // simFuncPtrA replaces the loaded relator's similarity for this call only; a null pointer
    // keeps the loaded relator.
    const ClusteringCallRelator relator(dataPtrE->relatorPtrE, simFuncPtrA, contextPtrA);
    return clusteringWithCallerIds(idArrA, numberOfTemplatesA, [&](ebs_IntArr& idsA) {
      return clusterer.createClusters(cues, relator.relator(), idsA, thresholdA, maxClusterSizeA);
    });
  });
}

// Refuses long ids at once, before any template or relator check, and leaves the array untouched.
uint32 vtk_Relator::createClusters(const void* const*, long*, uint32, float, int32, vtk_SimFuncPtr,
                                   void*) const {
  throw vtk_Error(kClusteringLongIds, kClusteringCreateClustersLong);
}

// Runs like createClusters, but the clusterer also sees the ids already in idArrA (in the tests,
// -1 marks a template without a cluster), and no maximum cluster size is passed.
uint32 vtk_Relator::assignClusters(const void* const* templatePtrArrA, int32* idArrA,
                                   uint32 numberOfTemplatesA, float thresholdA,
                                   vtk_SimFuncPtr simFuncPtrA, void* contextPtrA) const {
  const evc_Clusterer& clusterer = clusteringCheckClustering(
      *dataPtrE, templatePtrArrA, idArrA, numberOfTemplatesA, kClusteringAssignClusters);
  return clusteringClustererCall(kClusteringAssignClusters, [&] {
    ebs_ObjectArr cues;
    clusteringWrapTemplates(templatePtrArrA, numberOfTemplatesA, cues);
    const ClusteringCallRelator relator(dataPtrE->relatorPtrE, simFuncPtrA, contextPtrA);
    return clusteringWithCallerIds(idArrA, numberOfTemplatesA, [&](ebs_IntArr& idsA) {
      return clusterer.assignClusters(cues, relator.relator(), idsA, thresholdA);
    });
  });
}

uint32 vtk_Relator::assignClusters(const void* const*, long*, uint32, float, vtk_SimFuncPtr,
                                   void*) const {
  throw vtk_Error(kClusteringLongIds, kClusteringAssignClustersLong);
}

// Asks the clusterer for up to maxSubSetSizeA template indices, copies them into indexArrA and
// returns how many were copied. The checks come in the same order as for clustering, with
// indexArrA in place of idArrA, and the loaded relator's similarity is always used.
uint32 vtk_Relator::createClusterSubSet(const void* const* templatePtrArrA,
                                        uint32 numberOfTemplatesA, uint32 maxSubSetSizeA,
                                        uint32* indexArrA) const {
  if (!vtk_templatesSound(templatePtrArrA, numberOfTemplatesA, dataPtrE->consistencyCheckE)) {
    throw vtk_Error("%s:\nConsistency check failed.", kClusteringCreateClusterSubSet);
  }
  const evc_Clusterer& clusterer = clusteringClustererOf(*dataPtrE, kClusteringCreateClusterSubSet);
  // A null indexArrA is accepted only when nothing may be written to it.
  if (maxSubSetSizeA > 0 && indexArrA == nullptr) {
    throw vtk_Error("%s:\nindexArrA is NULL", kClusteringCreateClusterSubSet);
  }
  return clusteringClustererCall(kClusteringCreateClusterSubSet, [&] {
    ebs_ObjectArr cues;
    clusteringWrapTemplates(templatePtrArrA, numberOfTemplatesA, cues);
    const ClusteringCallRelator relator(dataPtrE->relatorPtrE, nullptr, nullptr);
    ebs_IntArr indices;
    // The clusterer takes an int32 size, so a request such as 0x80000000 is clamped to 0x7FFFFFFF
    // instead of turning negative.
    const int32 wanted =
        maxSubSetSizeA > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32>(maxSubSetSizeA);
    clusterer.createClusterSubSet(cues, relator.relator(), wanted, indices);
    // The caller's array holds maxSubSetSizeA entries: never more go there.
    uint32 copied = 0;
    // Copying stops at the smaller count: 4 indices returned for maxSubSetSizeA 2 copy 2, and
    // fewer indices than requested leave the rest of indexArrA as it was.
    for (; copied < static_cast<uint32>(indices.size()) && copied < maxSubSetSizeA; ++copied) {
      indexArrA[copied] = static_cast<uint32>(indices[static_cast<int32>(copied)]);
    }
    return copied;
  });
}

// Checks cluster 1 before cluster 2 and only then asks for a cluster relator, which scores the two
// wrapped sets under the loaded relator. These comparisons do not go through
// clusteringClustererCall, so an ert_Error from them is not rewrapped.
float vtk_Relator::compareClusters(const void* const* templatePtrArr1A, uint32 numberOfTemplates1A,
                                   const void* const* templatePtrArr2A,
                                   uint32 numberOfTemplates2A) const {
  const bool check = dataPtrE->consistencyCheckE;
  if (!vtk_templatesSound(templatePtrArr1A, numberOfTemplates1A, check)) {
    throw vtk_Error("%s:\nConsistency check for cluster 1 failed.", kClusteringCompareClusters);
  }
  if (!vtk_templatesSound(templatePtrArr2A, numberOfTemplates2A, check)) {
    throw vtk_Error("%s:\nConsistency check for cluster 2 failed.", kClusteringCompareClusters);
  }
  const evc_ClusterRelator& clusterRelator =
      clusteringClusterRelatorOf(*dataPtrE, kClusteringCompareClusters);
  ebs_ObjectArr cues1;
  ebs_ObjectArr cues2;
  clusteringWrapTemplates(templatePtrArr1A, numberOfTemplates1A, cues1);
  clusteringWrapTemplates(templatePtrArr2A, numberOfTemplates2A, cues2);
  const ClusteringCallRelator relator(dataPtrE->relatorPtrE, nullptr, nullptr);
  return clusterRelator.compareClusters(relator.relator(), cues1, cues2);
}

float vtk_Relator::compareToCluster(const void* probeTemplateBufA,
                                    const void* const* templatePtrArrA,
                                    uint32 numberOfTemplatesA) const {
  const bool check = dataPtrE->consistencyCheckE;
  // Taking the address turns the single probe pointer into an array of one, both for the check and
  // for wrapping below.
  if (!vtk_templatesSound(&probeTemplateBufA, 1, check)) {
    throw vtk_Error("%s:\nConsistency check for probe template failed.",
                    kClusteringCompareToCluster);
  }
  if (!vtk_templatesSound(templatePtrArrA, numberOfTemplatesA, check)) {
    throw vtk_Error("%s:\nConsistency check for cluster failed.", kClusteringCompareToCluster);
  }
  const evc_ClusterRelator& clusterRelator =
      clusteringClusterRelatorOf(*dataPtrE, kClusteringCompareToCluster);
  ebs_ObjectArr cues;
  clusteringWrapTemplates(templatePtrArrA, numberOfTemplatesA, cues);
  ebs_ObjectArr probe;
  clusteringWrapTemplates(&probeTemplateBufA, 1, probe);
  const ClusteringCallRelator relator(dataPtrE->relatorPtrE, nullptr, nullptr);
  // object(0) is the cue that clusteringWrapTemplates made; the probe and the cues point into the
  // caller's buffers during the call.
  return clusterRelator.compareToCluster(relator.relator(),
                                         dynamic_cast<const evc_Cue&>(probe.object(0)), cues);
}
