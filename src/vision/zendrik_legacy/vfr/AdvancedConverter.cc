/*
 * Builds a face template from a carrier that holds a byte image and a spatial graph. inProcess
 * first runs the module under "lm ref" on the output carrier, then has the feature vector creator
 * turn the image and graph into a vector and a confidence. An optional cue mapper reshapes that
 * vector and may supply the Fermi values. The result goes into the carrier's template holder,
 * either as an object cue or as a float or compact cue. Records carry version 103, and read skips
 * the fields that older versions lack. Both execute overloads answer the template id command with
 * cueFormatIdE.
 */
#include "vision/zendrik_legacy/vfr/AdvancedConverter.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/CompactVec.h"
#include "vision/zendrik_legacy/evc/CompactCue.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfr/Converter.h"
#include "vision/zendrik_legacy/vfr/FeatureVectorCreator.h"

namespace {

// Written into every record. read still accepts lower versions: set confidence came in 101, create
// conf cue in 102, and normalize vec and create object cue in 103.
constexpr int32 kAdvancedConverterVersion = 103;

const char kAdvancedRead[] = "esm_InStream& vfr_AdvancedConverter::read( esm_InStream& inA )";
const char kAdvancedInProcess[] = "void vfr_AdvancedConverter::inProcess() const";

const ebs_ClassId& advancedConverterRow() { return vfr_classIdArrG[0x26]; }

}  // namespace

// The -1 values mean unset. outDimE -1 keeps the whole vector, and a Fermi value of -1 leaves the
// mapper's value or the default in place.
vfr_AdvancedConverter::vfr_AdvancedConverter()
    : outDimE(-1),
      cueBitsE(8),
      cueFormatIdE(0),
      fermiCenterE(-1.0f),
      fermiFactorE(-1.0f),
      setConfidenceE(false),
      normalizeVecE(true),
      createObjectCueE(false),
      createConfCueE(false),
      templateIdE(0) {}

// Starts from the defaults, so every field has a value before the assignment copies the module
// over it.
vfr_AdvancedConverter::vfr_AdvancedConverter(const vfr_AdvancedConverter& moduleA)
    : vfr_AdvancedConverter() {
  *this = moduleA;
}

vfr_AdvancedConverter::vfr_AdvancedConverter(const ebs_Object& objectA) : vfr_AdvancedConverter() {
  *this = objectA;
}

// ebs_assignAs is given this class's row and this operator's signature, so the signature appears
// in any error text it raises.
ebs_Object& vfr_AdvancedConverter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_AdvancedConverter>(
      *this, objectA, advancedConverterRow(),
      "ebs_Object& vfr_AdvancedConverter::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vfr_AdvancedConverter::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// The guard keeps a self-assignment from copying each member onto itself. templateIdE is not
// copied, because execute sets it before each use.
vfr_AdvancedConverter& vfr_AdvancedConverter::operator=(const vfr_AdvancedConverter& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  lmRefE = moduleA.lmRefE;
  featureVectorCreatorE = moduleA.featureVectorCreatorE;
  cueMapperE = moduleA.cueMapperE;
  outDimE = moduleA.outDimE;
  cueBitsE = moduleA.cueBitsE;
  cueFormatIdE = moduleA.cueFormatIdE;
  fermiCenterE = moduleA.fermiCenterE;
  fermiFactorE = moduleA.fermiFactorE;
  setConfidenceE = moduleA.setConfidenceE;
  normalizeVecE = moduleA.normalizeVecE;
  createObjectCueE = moduleA.createObjectCueE;
  createConfCueE = moduleA.createConfCueE;
  return *this;
}

const ebs_ClassId& vfr_AdvancedConverter::pid() const { return advancedConverterRow(); }

// Always writes every field at the newest version, padding keys to one width so the values line up
// in text records.
esm_OutStream& vfr_AdvancedConverter::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kAdvancedConverterVersion, true);
  ebs_writeField(outA, "lm ref =                 ", lmRefE);
  ebs_writeField(outA, "feature vector creator = ", featureVectorCreatorE);
  ebs_writeField(outA, "cue mapper ref =         ", cueMapperE);
  ebs_writeField(outA, "out dim =                ", outDimE);
  ebs_writeField(outA, "cue bits =               ", cueBitsE);
  ebs_writeField(outA, "cue format id =          ", cueFormatIdE);
  ebs_writeField(outA, "fermi center =           ", fermiCenterE);
  ebs_writeField(outA, "fermi factor =           ", fermiFactorE);
  ebs_writeField(outA, "set confidence =         ", setConfidenceE);
  ebs_writeField(outA, "normalize vec =          ", normalizeVecE);
  ebs_writeField(outA, "create object cue =      ", createObjectCueE);
  ebs_writeField(outA, "create conf cue =        ", createConfCueE);
  return outA;
}

// Fields are read into a copy, and *this is only replaced at the end. A read or check that throws
// therefore leaves the converter unchanged.
esm_InStream& vfr_AdvancedConverter::read(esm_InStream& inA) {
  epi_Module::read(inA);
  const int32 version = ebs_version(inA, pid(), kAdvancedConverterVersion, true);
  vfr_AdvancedConverter in(*this);
  ebs_readField(inA, "lm ref =", in.lmRefE);
  ebs_readField(inA, "feature vector creator =", in.featureVectorCreatorE);
  ebs_readField(inA, "cue mapper ref =", in.cueMapperE);
  ebs_readField(inA, "out dim =", in.outDimE);
  ebs_readField(inA, "cue bits =", in.cueBitsE);
  ebs_readField(inA, "cue format id =", in.cueFormatIdE);
  ebs_readField(inA, "fermi center =", in.fermiCenterE);
  ebs_readField(inA, "fermi factor =", in.fermiFactorE);
  // The order matches write. A version 102 record holds set confidence and then create conf cue,
  // and the two 103 fields stay at their current values.
  if (version >= 101) ebs_readField(inA, "set confidence =", in.setConfidenceE);
  if (version >= 103) {
    ebs_readField(inA, "normalize vec =", in.normalizeVecE);
    ebs_readField(inA, "create object cue =", in.createObjectCueE);
  }
  if (version >= 102) ebs_readField(inA, "create conf cue =", in.createConfCueE);
  // Both checks run before the commit: lm ref must name a module, and cue bits must pass
  // vfr_checkCueBits.
  vfr_moduleOf(in.lmRefE, kAdvancedRead, "lm ref");
  vfr_checkCueBits(in.cueBitsE, kAdvancedRead);
  *this = in;
  return inA;
}

void vfr_AdvancedConverter::inProcess() const {
  // The lm module runs on the output carrier before the image and graph are fetched from it.
  vfr_runModule(vfr_moduleOf(lmRefE, kAdvancedInProcess, "lm ref"), outDcrE);
  epi_CommonDCR& carrier = outDCR();
  const eim_Image& image = carrier.image(epi_MAIN_BYTE_IMAGE);
  const egp_SpatialGraph& graph = carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  // An empty reference and an object of another class both end as null, so both cases raise the
  // same error.
  const vfr_FeatureVectorCreator* creator =
      featureVectorCreatorE.empty()
          ? nullptr
          : ebs_objectAs<vfr_FeatureVectorCreator>(*featureVectorCreatorE.ptr(),
                                                   vfr_featureVectorCreatorRow());
  if (creator == nullptr) {
    throw ert_Error("%s:\nwrong or missing feature vector creator", kAdvancedInProcess);
  }
  ets_FloatVec vec;
  const float confidence = creator->process(image, graph, vec);

  evc_IdCue& holder = vfr_templateHolder(carrier);
  evc_FloatCue cue;
  cue.formatId(cueFormatIdE);
  // Fermi values are set in three layers: the defaults 0 and 4, then mapper entries 2 and 3 when
  // present, then the fields unless they are -1. For example, a mapper center of 0.3 and a
  // fermiCenterE of 0.5 leave 0.5.
  cue.fermiCenter(0.0f);
  cue.fermiFactor(4.0f);
  if (!cueMapperE.empty()) {
    const ebs_ObjectSet* mapper = vfr_cueMapperSet(cueMapperE);
    if (mapper == nullptr) throw ert_Error("%s:\nWrong cue mapper", kAdvancedInProcess);
    vfr_applyCueMaps(*mapper, kAdvancedInProcess, vec);
    float value = 0.0f;
    if (vfr_mapperFloat(*mapper, 2, kAdvancedInProcess, value)) cue.fermiCenter(value);
    if (vfr_mapperFloat(*mapper, 3, kAdvancedInProcess, value)) cue.fermiFactor(value);
  }
  if (!(fermiCenterE == -1.0f)) cue.fermiCenter(fermiCenterE);
  if (!(fermiFactorE == -1.0f)) cue.fermiFactor(fermiFactorE);
  // Any value other than -1 replaces the vector with subVec(outDimE, 0).
  if (outDimE != -1) vec = vec.subVec(outDimE, 0);
  // The length is taken after mapping and subVec but before normalizing. The object cue therefore
  // keeps the length that normalization would erase; for (3, 4) it stores 5.
  float squaredLength = 0.0f;
  for (int32 i = 0; i < vec.size(); ++i) squaredLength += vec[i] * vec[i];
  if (normalizeVecE) vec.normalize();

  // Part 0 holds the vector, as floats for 32 bits or compacted to cueBitsE bits otherwise, and
  // part 1 holds its length.
  if (createObjectCueE) {
    evc_ObjectCue objectCue;
    ebs_ObjectSet parts;
    parts.set(1, ebs_FloatObj(std::sqrt(squaredLength)));
    if (cueBitsE == 32) {
      parts.set(0, vec);
    } else {
      parts.set(0, ets_CompactVec(vec, cueBitsE));
    }
    objectCue.objRef() = parts;
    holder = objectCue;
  } else {
    cue.vector() = vec;
    // At 32 bits the float cue is stored as it is; any other width goes through evc_CompactCue.
    if (cueBitsE == 32) {
      holder = cue;
    } else {
      evc_CompactCue compact;
      compact.create(cue, cueBitsE);
      holder = compact;
    }
  }
  // This error comes after the holder has already received the cue.
  if (createConfCueE) {
    throw ert_Error("%s:\ncreateConfCueE no longer suppported", kAdvancedInProcess);
  }
  // The creator's confidence reaches the carrier only when setConfidenceE is set; otherwise the
  // carrier keeps its own.
  if (setConfidenceE) carrier.confidence(confidence);
}

// The template id command is answered with cueFormatIdE wrapped in an ebs_IntObj; every other
// command goes to epi_Module.
ebs_ObjectPtr vfr_AdvancedConverter::execute(const ebs_String& commandA,
                                             const ebs_ObjectList& argumentsA) {
  if (!vfr_isTemplateIdCommand(commandA)) return epi_Module::execute(commandA, argumentsA);
  ebs_ObjectPtr id;
  id.adopt(new ebs_IntObj(cueFormatIdE));
  return id;
}

// Returns the address of the member templateIdE, so the pointer stays valid while this converter
// lives and shows the next call's value.
const void* vfr_AdvancedConverter::execute(const ebs_String& commandA, const void* argPtrA) {
  if (!vfr_isTemplateIdCommand(commandA)) return epi_Module::execute(commandA, argPtrA);
  templateIdE = cueFormatIdE;
  return &templateIdE;
}

// Reports only the template id command and does not ask epi_Module.
bool vfr_AdvancedConverter::executes(const ebs_String& commandA) const {
  return vfr_isTemplateIdCommand(commandA);
}
