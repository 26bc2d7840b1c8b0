/*
 * Implements two converters. The status converter replaces the carrier's status word with (status
 * & AND mask) ^ XOR mask. The visual cue converter transforms the main byte image with its
 * referenced transform and extracts cues from the cluster of the main graph. It writes them,
 * tagged with the carrier's image id, to epi_MAIN_VISUAL_CUE. inProcess calls prepare on every
 * run; prepare refreshes the carrier inputs held in members and rebuilds the cue image and id cue
 * only when the transform's cue image class changes.
 */
#include "vision/zendrik_legacy/epi/CueCnv.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/epi/ConverterRecord.h"

namespace {

const ebs_ClassId& statusCnvRow() { return epi_classIdArrG[0x017]; }
const ebs_ClassId& visualCueCnvRow() { return epi_classIdArrG[0x00A]; }
const ebs_ClassId& cueTrafoRow() { return evc_classIdArrG[0x003]; }

// The status converter uses the converter record; the cue converter uses a plain version header
// with no end block.
constexpr int32 kStatusCnvVersion = 200;
constexpr int32 kVisualCueCnvVersion = 102;

const char kVisualCueInit[] = "void epi_VisualCueCnv::init() const";

}  // namespace

// ---------------------------------------------------------------------------
// epi_StatusCnv

epi_StatusCnv::epi_StatusCnv() : statusAndE(0xFFFFFFFFu), statusXorE(0) {
  // With AND all ones and XOR zero, the default leaves the status unchanged.
  processApprovedOnlyE = false;
}

epi_StatusCnv::epi_StatusCnv(const epi_StatusCnv& cnvA) : epi_StatusCnv() { *this = cnvA; }

epi_StatusCnv::epi_StatusCnv(const ebs_Object& objectA) : epi_StatusCnv() { *this = objectA; }

ebs_Object& epi_StatusCnv::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<epi_StatusCnv>(
      *this, objectA, statusCnvRow(), "ebs_Object& epi_StatusCnv::operator=( const ebs_Object& objectA ) ");
}

epi_Module& epi_StatusCnv::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

epi_StatusCnv& epi_StatusCnv::operator=(const epi_StatusCnv& cnvA) {
  // Only the two masks are copied; the base module fields stay as they are.
  statusAndE = cnvA.statusAndE;
  statusXorE = cnvA.statusXorE;
  return *this;
}

const ebs_ClassId& epi_StatusCnv::pid() const { return statusCnvRow(); }

esm_OutStream& epi_StatusCnv::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  epi_writeConverterVersion(outA, pid(), kStatusCnvVersion);
  // In text, the formula is written as a comment line ahead of the fields.
  if (outA.ascii()) outA.write("#new status = ( (old status) & (status and) ) ^ (status xor)\n");
  ebs_writeField(outA, "status AND = ", statusAndE);
  ebs_writeField(outA, "status XOR = ", statusXorE);
  epi_writeConverterEnd(outA, pid());
  return outA;
}

esm_InStream& epi_StatusCnv::read(esm_InStream& inA) {
  epi_Module::read(inA);
  epi_readConverterVersion(inA, pid(), kStatusCnvVersion);
  ebs_readField(inA, "status AND =", statusAndE);
  ebs_readField(inA, "status XOR =", statusXorE);
  epi_readConverterEnd(inA);
  return inA;
}

void epi_StatusCnv::inProcess() const {
  epi_CommonDCR& carrier = outDCR();
  // For example, status 1010b with AND 0110b and XOR 0001b gives 0010b ^ 0001b = 0011b.
  carrier.status(ebs_BitField((carrier.statusWord() & statusAndE.bits()) ^ statusXorE.bits()));
}

// ---------------------------------------------------------------------------
// epi_VisualCueCnv

epi_VisualCueCnv::epi_VisualCueCnv() {}

epi_VisualCueCnv::epi_VisualCueCnv(const epi_VisualCueCnv& cnvA) : epi_VisualCueCnv() {
  *this = cnvA;
}

epi_VisualCueCnv::epi_VisualCueCnv(const ebs_Object& objectA) : epi_VisualCueCnv() {
  *this = objectA;
}

ebs_Object& epi_VisualCueCnv::operator=(const ebs_Object& objectA) {
  // Only objects that match the cue converter row are accepted; any other object's conversion is
  // refused.
  const epi_VisualCueCnv* cnv = ebs_objectAs<epi_VisualCueCnv>(objectA, visualCueCnvRow());
  if (cnv == nullptr) {
    ebs_refuseConversion("ebs_Object& epi_VisualCueCnv::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), pid());
  }
  return operator=(*cnv);
}

epi_Module& epi_VisualCueCnv::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

epi_VisualCueCnv& epi_VisualCueCnv::operator=(const epi_VisualCueCnv& cnvA) {
  if (this == &cnvA) return *this;
  // Only the base and the two references are copied; the cached cue state is not, so a copy
  // rebuilds it on its first run.
  epi_Module::operator=(static_cast<const epi_Module&>(cnvA));
  trafoRefE = cnvA.trafoRefE;
  outCueRefE = cnvA.outCueRefE;
  return *this;
}

const ebs_ClassId& epi_VisualCueCnv::pid() const { return visualCueCnvRow(); }

esm_OutStream& epi_VisualCueCnv::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kVisualCueCnvVersion, false);
  ebs_writeField(outA, "trafo ref = ", trafoRefE);
  ebs_writeField(outA, "out cue ref = ", outCueRefE);
  return outA;
}

esm_InStream& epi_VisualCueCnv::read(esm_InStream& inA) {
  epi_Module::read(inA);
  const int32 version = ebs_version(inA, pid(), kVisualCueCnvVersion, false);
  ebs_readField(inA, "trafo ref =", trafoRefE);
  // From 1.02 the out cue is a reference. 1.01 stored a class name, which becomes a reference of
  // that class id, and older records have none.
  if (version >= 102) {
    ebs_readField(inA, "out cue ref =", outCueRefE);
  } else if (version == 101) {
    if (inA.ascii()) inA.check("out cue name =");
    ebs_String name;
    name.readBlock(inA);
    outCueRefE = ebs_ObjectRef(ebs_classId(name.cStr()));
  } else {
    outCueRefE.free();
  }
  return inA;
}

// Runs prepare so that a missing transform or carrier input fails before processing.
void epi_VisualCueCnv::init() const { prepare(); }

bool epi_VisualCueCnv::prepare() const {
  if (trafoRefE.empty()) throw ert_Error("%s:\n'trafo ref' is empty", kVisualCueInit);
  // The transform pointer is kept for inProcess, which uses it when the cue image is reused.
  trafoE = trafoRefE.objectPtr();
  const evc_Trafo& trafo = dynamic_cast<const evc_Trafo&>(trafoRefE.object(cueTrafoRow()));
  const epi_CommonDCR& carrier = outDCR();
  if (!carrier.contains(epi_MAIN_BYTE_IMAGE)) {
    throw ert_Error("%s:main byte image missing in data carrier", kVisualCueInit);
  }
  const eim_Image& image = carrier.image(epi_MAIN_BYTE_IMAGE);
  imageE = carrier.held(epi_MAIN_BYTE_IMAGE);
  if (!carrier.contains(epi_MAIN_SPATIAL_GRAPH)) {
    throw ert_Error("%s:main spatial graph missing in data carrier", kVisualCueInit);
  }
  // The cluster is taken over all graph nodes.
  clusterE = carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH).clusterXY(ebs_BitField(0xFFFFFFFFu));
  // The cue image and the cues are kept from carrier to carrier while the
  // transform's cue image class stays.
  const bool made = cueImageE.null() || cueImageE->pid().id() != trafo.cueImagePid().id();
  if (made) {
    cueImageE = trafo.cueImagePtr(image);
    // Freeing the id cue makes the block below rebuild it together with a collection of the new
    // cue image's class.
    idCueE.free();
  }
  if (idCueE.null()) {
    // The id cue starts as a copy of the out cue reference when one is set, otherwise of the
    // freshly created collection.
    idCueE.adopt(new evc_IdCue());
    collectionE.create(cueImageE->cueCollectionPid());
    if (!outCueRefE.empty()) {
      *idCueE = *outCueRefE.ptr();
    } else {
      *idCueE = static_cast<const ebs_Object&>(*collectionE);
    }
  }
  return made;
}

void epi_VisualCueCnv::inProcess() const {
  // A kept cue image is refilled here by transforming the current image; a new one came from
  // cueImagePtr with the image.
  if (!prepare()) {
    const evc_Trafo& trafo = dynamic_cast<const evc_Trafo&>(*trafoE);
    trafo.transform(dynamic_cast<const eim_Image&>(*imageE), *cueImageE);
  }
  cueImageE->extractCues(clusterE, *collectionE);
  // The extracted cues replace the id cue's cue through a const_cast of its accessor.
  const_cast<evc_Cue&>(idCueE->cue()) = static_cast<const evc_Cue&>(*collectionE);
  epi_CommonDCR& carrier = outDCR();
  // Each result is tagged with the id of the carrier's current image before it is stored.
  idCueE->id(carrier.imageID());
  carrier.set(epi_MAIN_VISUAL_CUE, *idCueE);
}
