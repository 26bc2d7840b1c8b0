// The relator handle: loading a relator module, plug-ins, comparisons.
#include "vision/zendrik_legacy/vtk/Relator.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/Cue.h"
#include "vision/zendrik_legacy/evc/Template.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vtk/LoadedObject.h"
#include "vision/zendrik_legacy/vtk/RelatorCommon.h"

namespace {

// Signature texts that start every error message of the matching operation.
const char kRelatorReadFile[] = "void vtk_Relator::read( const char* fileA )";
const char kRelatorReadBuffer[] = "void vtk_Relator::read( void* bufferPtrA, uint32 bufferSizeA )";
const char kRelatorSetPlugin[] = "void vtk_Relator::setPlugin( ebs_Object* pluginPtrA )";
const char kRelatorCompare[] =
    "float vtk_Relator::compare( void* templatePtr1A, void* templatePtr2A )";
const char kRelatorAssignGallery[] =
    "void vtk_Relator::assignGallery( const void** templatePtrArrA, uint32 numberOfTemplatesA )";
const char kRelatorCompareToGallery[] =
    "uint32 vtk_Relator::compare( const void* probeTemplateBufA, float* simArrA ) const";
const char kRelatorIsConsistent[] =
    "bool vtk_Relator::isConsistent( const void* templatePtrA, char* messageBufA, int "
    "messageBufSizeA ) const\t";

// Registry rows of the two relator classes that read() refuses; the row numbers are used as they
// stand.
const ebs_ClassId& relatorSowGrowClusterRelatorRow() { return vfr_classIdArrG[0x031]; }
const ebs_ClassId& relatorAdvancedSowGrowRelatorRow() { return vfr_classIdArrG[0x032]; }

}  // namespace

// The class id check comes before the dynamic_cast. Null and objects of other classes give null
// instead of throwing.
evc_Relator* vtk_relatorOf(ebs_Object* objectA) {
  if (objectA == nullptr || !objectA->pid().is(evc_classIdArrG[0x004])) return nullptr;
  return dynamic_cast<evc_Relator*>(objectA);
}

// The first word of a template is its size in bytes; shifting by 2 turns it into words, e.g. 40
// bytes gives 10 words. Without a relator in force the plain evc_sim is used.
float vtk_templateSim(const evc_Relator* relatorA, const void* template1A, const void* template2A) {
  const auto* words1 = static_cast<const uint32*>(template1A);
  const auto* words2 = static_cast<const uint32*>(template2A);
  const int32 size1 = static_cast<int32>(words1[0] >> 2);
  const int32 size2 = static_cast<int32>(words2[0] >> 2);
  if (relatorA != nullptr) return relatorA->sim(words1, size1, words2, size2);
  return evc_sim(words1, size1, words2, size2);
}

// An empty list passes even when the array is null. With the check off, only null entries are
// tested, so a null template is still rejected.
bool vtk_templatesSound(const void* const* templatePtrArrA, uint32 countA, bool checkA) {
  if (countA == 0) return true;
  if (templatePtrArrA == nullptr) return false;
  for (uint32 i = 0; i < countA; ++i) {
    const void* entry = templatePtrArrA[i];
    if ((checkA || entry == nullptr) && !evc_consistent(entry)) return false;
  }
  return true;
}

vtk_Relator::vtk_Relator() : dataPtrE(new vtk_RelatorData()) {}

vtk_Relator::vtk_Relator(const vtk_Relator& relatorA) : dataPtrE(new vtk_RelatorData()) {
  *this = relatorA;
}

vtk_Relator::~vtk_Relator() { delete dataPtrE; }

vtk_Relator& vtk_Relator::operator=(const vtk_Relator& relatorA) {
  if (this == &relatorA) return *this;
  // The module is cloned first, inside error conversion. A clone that fails throws before anything
  // in this handle has changed.
  ebs_ObjectRef module;
  vtk_convertErrors(vtk_PLAIN, "vtk_Relator& vtk_Relator::operator=( const vtk_Relator& relatorA )",
                    [&] { module = relatorA.dataPtrE->relatorModuleE; });
  dataPtrE->templatePtrArrE = nullptr;
  dataPtrE->numberOfTemplatesE = 0;
  dataPtrE->consistencyCheckE = relatorA.dataPtrE->consistencyCheckE;
  // The relator pointer is cleared before the swap, so it never points into the module that is
  // being replaced. After the swap the local holds the old module.
  dataPtrE->relatorPtrE = nullptr;
  dataPtrE->relatorModuleE.swap(module);
  dataPtrE->relatorPtrE = vtk_relatorOf(dataPtrE->relatorModuleE.ptr());
  return *this;
}

int vtk_Relator::templateId() const {
  // With no relator in force the result is -1 when read as int.
  if (dataPtrE->relatorPtrE == nullptr) return static_cast<int>(0xFFFFFFFFu);
  return static_cast<int>(dataPtrE->relatorPtrE->cueFormatId());
}

namespace {

// Takes the module just read: nothing stays in force before the class
// check, so a refused module never leaves a released relator in use.
void relatorTakeRelatorModule(vtk_RelatorData& dataA, ebs_ObjectRef& loadedA,
                              const char* signatureA) {
  // The relator is cleared before anything else. If the class check below fails, the new object is
  // freed and no stale relator stays in force.
  dataA.relatorPtrE = nullptr;
  dataA.relatorModuleE.swap(loadedA);
  ebs_Object* object = dataA.relatorModuleE.ptr();
  evc_Relator* relator = vtk_relatorOf(object);
  if (relator == nullptr) {
    const ebs_String name(object == nullptr ? "NULL" : object->pid().name());
    dataA.relatorModuleE.free();
    throw ert_Error("%s:\ninvalid relator module '%s'", signatureA, name.cStr());
  }
  dataA.relatorPtrE = relator;
  // These throws happen after the relator is put in force, so the refused module stays held and
  // its relator stays active.
  if (relator->pid().is(relatorSowGrowClusterRelatorRow())) {
    throw ert_Error("%s:\nSince SDK version 1.5.2 RELstd_100 must be replaced by RELstd_102!\n",
                    signatureA);
  }
  if (relator->pid().is(relatorAdvancedSowGrowRelatorRow())) {
    throw ert_Error("%s:\nSince SDK version 1.5.2 RELstd_101 must be replaced by RELstd_102!\n",
                    signatureA);
  }
}

}  // namespace

void vtk_Relator::read(const char* fileA) {
  vtk_convertErrors(vtk_PLAIN, kRelatorReadFile, [&] {
    // Loading into a local ObjectRef means a file that cannot be read leaves the current module
    // and relator unchanged.
    if (fileA == nullptr) throw ert_Error("%s:\nfileA is NULL", kRelatorReadFile);
    ebs_ObjectRef loaded;
    loaded.read(fileA);
    relatorTakeRelatorModule(*dataPtrE, loaded, kRelatorReadFile);
  });
}

void vtk_Relator::read(const void* bufferPtrA, uint32 bufferSizeA) {
  vtk_convertErrors(vtk_PLAIN, kRelatorReadBuffer, [&] {
    ebs_ObjectRef loaded;
    // vtk_readBlock fills the local ref from the caller's block; the handle changes only after it
    // succeeds.
    vtk_readBlock(loaded, bufferPtrA, bufferSizeA);
    relatorTakeRelatorModule(*dataPtrE, loaded, kRelatorReadBuffer);
  });
}

void vtk_Relator::setPlugin(ebs_Object* pluginPtrA) {
  // Null restores the module's relator; this is null when no module was read.
  if (pluginPtrA == nullptr) {
    dataPtrE->relatorPtrE = vtk_relatorOf(dataPtrE->relatorModuleE.ptr());
    return;
  }
  // A non-relator plug-in throws before any field changes, so the previous relator stays in force.
  evc_Relator* plugin = vtk_relatorOf(pluginPtrA);
  if (plugin == nullptr) {
    throw vtk_Error("Error in %s:\nObject '%s' is not a valid plugin for this module.\n",
                    kRelatorSetPlugin, pluginPtrA->pid().name());
  }
  dataPtrE->relatorPtrE = plugin;
}

float vtk_Relator::compare(const void* templatePtr1A, const void* templatePtr2A) const {
  // A null template is never passed on, whether or not the check is on.
  if (!vtk_templatesSound(&templatePtr1A, 1, dataPtrE->consistencyCheckE)) {
    throw vtk_Error("%s:\ntemplate 1 is corrupt", kRelatorCompare);
  }
  if (!vtk_templatesSound(&templatePtr2A, 1, dataPtrE->consistencyCheckE)) {
    throw vtk_Error("%s:\ntemplate 2 is corrupt", kRelatorCompare);
  }
  // Similarity errors from the relator become vtk_Error with the compare signature.
  return vtk_convertErrors(vtk_PLAIN, kRelatorCompare, [&] {
    return vtk_templateSim(dataPtrE->relatorPtrE, templatePtr1A, templatePtr2A);
  });
}

void vtk_Relator::assignGallery(const void* const* templatePtrArrA, uint32 numberOfTemplatesA) {
  if (!vtk_templatesSound(templatePtrArrA, numberOfTemplatesA, dataPtrE->consistencyCheckE)) {
    throw vtk_Error("%s:\nConsistency check failed.", kRelatorAssignGallery);
  }
  // Only the pointers are stored. The array and the templates are used later by compareToGallery
  // without another check.
  dataPtrE->templatePtrArrE = templatePtrArrA;
  dataPtrE->numberOfTemplatesE = numberOfTemplatesA;
}

uint32 vtk_Relator::compareToGallery(const void* probeTemplateBufA, float* simArrA, uint32 startA,
                                     uint32 countA) const {
  const uint32 size = dataPtrE->numberOfTemplatesE;
  // The window is clipped to the gallery. For example, with 10 templates, startA 8 and countA 5
  // the result is 2; with startA 12 it is 0.
  uint32 n = startA < size ? size - startA : 0;
  if (countA < n) n = countA;
  // The probe is checked even when the window is empty.
  if (!vtk_templatesSound(&probeTemplateBufA, 1, dataPtrE->consistencyCheckE)) {
    throw vtk_Error("%s:\nprobe template is corrupt", kRelatorCompareToGallery);
  }
  // A null output array is refused only when at least one similarity would be written.
  if (n > 0 && simArrA == nullptr)
    throw vtk_Error("%s:\nsimArrA is NULL", kRelatorCompareToGallery);
  return vtk_convertErrors(vtk_PLAIN, kRelatorCompareToGallery, [&] {
    for (uint32 i = 0; i < n; ++i) {
      simArrA[i] = vtk_templateSim(dataPtrE->relatorPtrE, probeTemplateBufA,
                                   dataPtrE->templatePtrArrE[startA + i]);
    }
    return n;
  });
}

bool vtk_Relator::isConsistent(const void* templatePtrA, char* messageBufA,
                               int messageBufSizeA) const {
  const evc_Relator* relator = dataPtrE->relatorPtrE;
  if (relator == nullptr) {
    throw vtk_Error(
        "%s:\nRelator Module missing:\nThis function requires loading of a relator module file.",
        kRelatorIsConsistent);
  }
  // Without a buffer the relator is asked for no report.
  if (messageBufA == nullptr) return relator->isConsistent(templatePtrA, nullptr);
  ebs_String report;
  const bool consistent = relator->isConsistent(templatePtrA, &report);
  // strncpy zero-pads to the full size and leaves the text unterminated when the report fills the
  // buffer. A size of zero or less writes nothing.
  if (messageBufSizeA > 0)
    strncpy(messageBufA, report.cStr(), static_cast<size_t>(messageBufSizeA));
  return consistent;
}
