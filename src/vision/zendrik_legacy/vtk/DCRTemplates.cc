// The carrier handle's whole objects: template, pre-template, user data, and
// the carrier as a file or a memory block.
#include <cstring>

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ConfinedRead.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/esm/InStreamRef.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/evc/PreCue.h"
#include "vision/zendrik_legacy/vtk/DCR.h"

namespace {

// Each string names its method both in vtk_convertErrors and in the helper messages. The tests
// compare whole messages, so editing one changes what callers and tests see.
const char kTemplateSize[] = "uint32 vtk_DCR::templateSize() const";
const char kGetTemplate[] =
    "uint32 vtk_DCR::getTemplate( void* bufferPtrA, uint32 bufferSizeA ) const";
const char kPreTemplateSize[] = "uint32 vtk_DCR::preTemplateSize() const";
const char kGetPreTemplate[] =
    "uint32 vtk_DCR::getPreTemplate( void* "
    "bufferPtrA, uint32 bufferSizeA ) const";
const char kPutPreTemplate[] =
    "void vtk_DCR::putPreTemplate( const void* "
    "bufferPtrA, unsigned int bufferSizeA )";
const char kReadPreTemplate[] = "void vtk_DCR::readPreTemplate( const char* fileA )";
const char kConvertPreTemplate[] = "bool vtk_DCR::convertPreTemplateIntoDetection()";
const char kUserDataSize[] = "uint32 vtk_DCR::userDataSize() const";
const char kGetUserData[] = "uint32 vtk_DCR::getUserData( void* bufferPtrA, uint32 bufferSizeA )";
const char kPutUserData[] =
    "void vtk_DCR::putUserData( const void* bufferPtrA, uint32 bufferSizeA )";
const char kWriteFile[] = "void vtk_DCR::write( const char* fileA ) const";
const char kReadFile[] = "void vtk_DCR::read( const char* fileA )";
const char kWriteMemSize[] = "uint32 vtk_DCR::writeMemSize() const";
const char kWriteMem[] = "int32 vtk_DCR::write( void* bufferPtrA, int32 bufferSizeA ) const";
const char kReadMem[] = "int32 vtk_DCR::read( const void* bufferPtrA, int32 bufferSizeA )";
const char kFree[] = "void vtk_DCR::free()";
const char kCopy[] = "ebs_Object& vtk_DCR::copy( const ebs_Object& objectA )";

// Class ids looked up by fixed row in the evc and ebs registries. slotAs and the id-cue check
// compare slot objects against them.
const ebs_ClassId& templateCueRow() { return evc_classIdArrG[0x001]; }
const ebs_ClassId& templateIdCueRow() { return evc_classIdArrG[0x009]; }
const ebs_ClassId& userDataRow() { return ebs_classIdArrG[0x003]; }
const ebs_ClassId& preTemplateRow() { return evc_classIdArrG[0x019]; }

// The object in the slot (which must be present) as a T; an empty slot or
// another class raises ert_Error naming the reader.
template <class T>
const T& slotAs(const epi_CommonDCR& dcrA, uint32 dcrIdA, const ebs_ClassId& rowA,
                const char* signatureA) {
  const ebs_ObjectRef& slot = dcrA.slotSet().objectRef(static_cast<int32>(dcrIdA));
  // An empty slot and an object of another class both end up with a null object here. The message
  // names the class that was found, or NULL for an empty slot. Under vtk_INTERNAL the tests show
  // this ert_Error reported after an "Internal Error" line.
  const T* object = slot.empty() ? nullptr : ebs_objectAs<T>(*slot.ptr(), rowA);
  if (object == nullptr) {
    throw ert_Error("%s: inproper object pid '%s' does not match", signatureA,
                    slot.empty() ? "NULL" : slot.ptr()->pid().name());
  }
  return *object;
}

// The template in epi_MAIN_VISUAL_CUE (the cue an id cue stands for); a
// vtk_Error without one.
const evc_Cue& templateCue(const epi_CommonDCR& dcrA, const char* signatureA) {
  // Presence is checked first, so a carrier with no cue gets "No template available." rather than
  // slotAs's class error.
  if (!dcrA.contains(epi_MAIN_VISUAL_CUE))
    throw vtk_Error("%s:\nNo template available.", signatureA);
  const auto& cue = slotAs<evc_Cue>(dcrA, epi_MAIN_VISUAL_CUE, templateCueRow(), signatureA);
  // An id cue wraps another cue, and the inner one is returned so that size and export see the
  // wrapped template. In the tests, an id cue holding a 6-word cue reports 24 bytes.
  if (cue.pid().is(templateIdCueRow())) return dynamic_cast<const evc_IdCue&>(cue).cue();
  return cue;
}

// The pre-template in epi_PRE_CUE; the slot must hold one.
const evc_PreCue& preTemplate(const epi_CommonDCR& dcrA, const char* signatureA) {
  return slotAs<evc_PreCue>(dcrA, epi_PRE_CUE, preTemplateRow(), signatureA);
}

// The binary size of the pre-template; a negative one marks it corrupt.
int32 preTemplateBytes(const evc_PreCue& preCueA, const char* signatureA) {
  int32 size = preCueA.binarySize();
  if (size < 0) throw vtk_Error("%s:\nsize mismatch; pre-template is corrupted", signatureA);
  return size;
}

// Reads one object of plain data with readA into a fresh reference and,
// when that succeeds, makes it the carrier's pre-template.
template <class Read>
void replacePreTemplate(epi_CommonDCR& dcrA, const char* signatureA, Read&& readA) {
  ebs_ObjectRef loaded;
  {
    // The record goes into a fresh reference inside a confined-read scope tied to
    // epi_carrierDataClass. The scope closes before the swap.
    ebs_ConfinedRead confined(&epi_carrierDataClass, signatureA);
    readA(loaded);
  }
  // The swap runs only if readA returned. If readA throws, the slot keeps its old pre-template, as
  // the tests show with a half-length record and with a module record.
  dcrA.set(epi_PRE_CUE).swap(loaded);
}

}  // namespace

uint32 vtk_DCR::templateSize() const {
  return vtk_convertErrors(vtk_INTERNAL, kTemplateSize, [&] {
    // The buffer of getTemplate is taken as uint32 words, so the byte size is four per word: a
    // 10-word cue gives 40.
    return 4u * static_cast<uint32>(templateCue(*dcrPtrE, kTemplateSize).exportArrSize());
  });
}

uint32 vtk_DCR::getTemplate(void* bufferPtrA, uint32 bufferSizeA) const {
  return vtk_convertErrors(vtk_INTERNAL, kGetTemplate, [&] {
    const evc_Cue& cue = templateCue(*dcrPtrE, kGetTemplate);
    const int64 required = 4 * static_cast<int64>(cue.exportArrSize());
    const int32 size = static_cast<int32>(bufferSizeA);
    // The size check runs before the null check and before any copy, so an undersized call reports
    // the required byte count and leaves the buffer untouched. A 39-byte buffer for a 10-word cue
    // reports "40 bytes required".
    if (size < required) {
      throw vtk_Error("%s:\nBuffer size is too small - %i bytes required.", kGetTemplate,
                      static_cast<int32>(required));
    }
    if (bufferPtrA == nullptr) throw vtk_Error("%s:\nbufferPtrA is NULL", kGetTemplate);
    // The buffer is passed as size / 4 words. The return value is the count that exportArr
    // reports, which is 10 for a 10-word cue in the tests.
    return static_cast<uint32>(cue.exportArr(static_cast<uint32*>(bufferPtrA), size / 4));
  });
}

uint32 vtk_DCR::preTemplateSize() const {
  return vtk_convertErrors(vtk_INTERNAL, kPreTemplateSize, [&]() -> uint32 {
    // An absent pre-template reports size 0, while getPreTemplate throws in the same case.
    if (!dcrPtrE->contains(epi_PRE_CUE)) return 0;
    return static_cast<uint32>(
        preTemplateBytes(preTemplate(*dcrPtrE, kPreTemplateSize), kPreTemplateSize));
  });
}

uint32 vtk_DCR::getPreTemplate(void* bufferPtrA, uint32 bufferSizeA) const {
  return vtk_convertErrors(vtk_INTERNAL, kGetPreTemplate, [&] {
    if (!dcrPtrE->contains(epi_PRE_CUE)) {
      throw vtk_Error("%s:\nNo pre-template available.", kGetPreTemplate);
    }
    const evc_PreCue& preCue = preTemplate(*dcrPtrE, kGetPreTemplate);
    // The declared binarySize sets both the minimum buffer size and the byte count the write below
    // must produce.
    const int32 required = preTemplateBytes(preCue, kGetPreTemplate);
    const int32 size = static_cast<int32>(bufferSizeA);
    if (size < required) {
      throw vtk_Error("%s:\nbufferSizeA (%i) too small (%i bytes required)", kGetPreTemplate, size,
                      required);
    }
    // The record is written into the caller's block; one that would run
    // past it fails in the stream before a byte lands outside.
    esm_OutMemStream out;
    out.open(bufferPtrA, size, esm_IO_BINARY);
    preCue.write(out);
    // A written byte count that differs from binarySize is reported as corruption, even though
    // bytes have already landed in the caller's block.
    if (out.size() != required) {
      throw vtk_Error("%s:\nsize mismatch; pre-template is corrupted", kGetPreTemplate);
    }
    return static_cast<uint32>(required);
  });
}

void vtk_DCR::putPreTemplate(const void* bufferPtrA, unsigned int bufferSizeA) {
  vtk_convertErrors(vtk_TRAILING_NEWLINE, kPutPreTemplate, [&] {
    replacePreTemplate(*dcrPtrE, kPutPreTemplate, [&](ebs_ObjectRef& refA) {
      // The caller's block is read as a binary stream of exactly bufferSizeA bytes. A truncated
      // record throws inside replacePreTemplate, before the slot is replaced.
      esm_InMemStream in(bufferPtrA, bufferSizeA, esm_IO_BINARY);
      refA.read(in);
    });
  });
}

void vtk_DCR::readPreTemplate(const char* fileA) {
  vtk_convertErrors(vtk_TRAILING_NEWLINE, kReadPreTemplate, [&] {
    if (fileA == nullptr) throw ert_Error("%s:\nfileA is NULL", kReadPreTemplate);
    // The caller names the file; what it holds is confined like any data.
    ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
    // The file is opened before replacePreTemplate runs, so a missing file fails without touching
    // the slot. The tests still see a nonzero size after such a failure.
    replacePreTemplate(*dcrPtrE, kReadPreTemplate, [&](ebs_ObjectRef& refA) { refA.read(*in); });
  });
}

bool vtk_DCR::convertPreTemplateIntoDetection() {
  // Returns the carrier's result. The tests show false with no pre-template, and after a success
  // the carrier is approved and holds epi_MAIN_BYTE_IMAGE.
  return vtk_convertErrors(vtk_TRAILING_NEWLINE, kConvertPreTemplate,
                           [&] { return dcrPtrE->convertPreCueIntoDetection(); });
}

uint32 vtk_DCR::userDataSize() const {
  return vtk_convertErrors(vtk_PLAIN, kUserDataSize, [&]() -> uint32 {
    if (!dcrPtrE->contains(epi_USER_DATA)) return 0;
    // User data is stored as an ebs_ByteArr, whose element count is the byte count.
    return static_cast<uint32>(
        slotAs<ebs_ByteArr>(*dcrPtrE, epi_USER_DATA, userDataRow(), kUserDataSize).size());
  });
}

uint32 vtk_DCR::getUserData(void* bufferPtrA, uint32 bufferSizeA) {
  return vtk_convertErrors(vtk_PLAIN, kGetUserData, [&] {
    // A null buffer is accepted only with a size of 0. Any null buffer with a nonzero size is
    // rejected before the carrier is reached.
    if (bufferPtrA == nullptr && bufferSizeA > 0) {
      throw vtk_Error("%s:\nbufferPtrA is NULL", kGetUserData);
    }
    return dcrPtrE->getUserData(bufferPtrA, bufferSizeA);
  });
}

void vtk_DCR::putUserData(const void* bufferPtrA, uint32 bufferSizeA) {
  vtk_convertErrors(vtk_PLAIN, kPutUserData, [&] {
    if (bufferPtrA == nullptr && bufferSizeA > 0) {
      throw vtk_Error("%s:\nbufferPtrA is NULL", kPutUserData);
    }
    dcrPtrE->putUserData(bufferPtrA, bufferSizeA);
  });
}

void vtk_DCR::write(const char* fileA) const {
  vtk_convertErrors(vtk_PLAIN, kWriteFile, [&] {
    if (fileA == nullptr) throw ert_Error("%s:\nfileA is NULL", kWriteFile);
    dcrPtrE->write(fileA, esm_IO_BINARY);
  });
}

void vtk_DCR::read(const char* fileA) {
  vtk_convertErrors(vtk_PLAIN, kReadFile, [&] {
    if (fileA == nullptr) throw ert_Error("%s:\nfileA is NULL", kReadFile);
    ert_TmplPtr<esm_InStream> in = esm_inStreamOpen(fileA, esm_IO_AUTO);
    ebs_ConfinedRead confined(&epi_carrierDataClass, kReadFile);
    // Unlike the pre-template readers, the whole carrier is read in place inside the confined
    // scope, with no fresh reference first.
    dcrPtrE->read(*in);
  });
}

uint32 vtk_DCR::writeMemSize() const {
  // The value is the exact block size that the memory write needs. The tests expect write to fill
  // a block of that size completely and read to return the same total.
  return vtk_convertErrors(vtk_PLAIN, kWriteMemSize,
                           [&] { return static_cast<uint32>(dcrPtrE->writeToMemSize()); });
}

int32 vtk_DCR::write(void* bufferPtrA, int32 bufferSizeA) const {
  return vtk_convertErrors(vtk_PLAIN, kWriteMem,
                           [&] { return dcrPtrE->writeToMem(bufferPtrA, bufferSizeA); });
}

int32 vtk_DCR::read(const void* bufferPtrA, int32 bufferSizeA) {
  return vtk_convertErrors(vtk_PLAIN, kReadMem,
                           [&] { return dcrPtrE->readFromMem(bufferPtrA, bufferSizeA); });
}

void vtk_DCR::free() {
  vtk_convertErrors(vtk_PLAIN, kFree, [&] { dcrPtrE->free(); });
}

vtk_DCR& vtk_DCR::copy(const vtk_DCR& dcrA) {
  // Copies into this handle's own carrier. The tests show that the copy is approved, keeps user
  // data and drops the toolkit graph, and that it no longer changes with the source.
  vtk_convertErrors(vtk_PLAIN, kCopy, [&] { dcrPtrE->copy(*dcrA.dcrPtrE); });
  return *this;
}
