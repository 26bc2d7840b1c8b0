/*
 * Implements the Gabor-jet converter module and the checked helpers it shares with the other
 * recognition converters. inProcess is a const call, but it keeps its work state in mutable
 * members that each run overwrites: the fitted frame, the cue image, the jet array and the
 * template-id buffer. Within a run the landmark module goes first, then the frame fit, then the
 * projector vector (which reads the fitted frame), then jet extraction, and last one of three
 * template forms stored in the carrier's id-cue holder. read stages every field in a copy,
 * validates the copy, and only then assigns it. The helpers look mapper entries up by key, leave
 * the caller's default when a key is absent, and raise ert_Error naming the caller's signature
 * when an entry has the wrong class.
 */
#include "vision/zendrik_legacy/vfr/Converter.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/Complex.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CompactCue.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfr/RollSearch.h"
#include "vision/zendrik_legacy/vfs/ClassRegistry.h"
#include "vision/zendrik_legacy/vfs/ImageProjector.h"

namespace {

// Written as 1.09. read gates each later field on the version that brought it in, from 101 up to
// 109.
constexpr int32 kConverterVersion = 109;

// Full signatures used as the prefix of every ert_Error message, so an error names the function
// that raised it. The tests match these texts exactly.
const char kConverterRead[] = "esm_InStream& vfr_Converter::read( esm_InStream& inA )";
const char kConverterInProcess[] = "void vfr_Converter::inProcess() const";
const char kConverterFormatId[] = "int32 vfr_Converter::cueFormatId() const";
const char kConverterCreateCue[] =
    "ebs_ObjectRef vfr_Converter::createCue( const ebs_ObjectSet& mapperA, const ets_FloatVec& "
    "vecA ) const";

// The registry row that pid() reports and that assignment from an ebs_Object checks against.
const ebs_ClassId& converterRow() { return vfr_classIdArrG[0x15]; }
const ebs_ClassId& projectorRow() { return vfs_classIdArrG[0x02]; }

// Appends the projector's vector, at unit length, to vecA.
void appendProjection(const vfs_ImageProjector& projectorA, const eim_ByteImage& imageA,
                      const egp_SpatialGraph& graphA, ets_FloatVec& vecA) {
  // The projection goes into its own vector so that it can be normalised alone before it is
  // appended. Each projector therefore adds a unit-length piece, whatever the lengths of the
  // others.
  ets_FloatVec part;
  projectorA.project(imageA, graphA, part);
  vecA.add(part.normalize());
}

// The mapper entry under keyA when it is of classA; null when the key is
// absent; another class raises ert_Error.
template <class T>
const T* mapperEntry(const ebs_ObjectSet& mapperA, int32 keyA, const ebs_ClassId& rowA,
                     const char* functionA) {
  // An absent key is not an error. The caller keeps the value it preloaded.
  if (!mapperA.contains(keyA)) return nullptr;
  const ebs_Object& entry = mapperA.object(keyA);
  const T* typed = ebs_objectAs<T>(entry, rowA);
  // The key is present but holds the wrong class. The message names both classes, e.g. "cue mapper
  // entry 2 holds 'ebs_IntObj', not 'ebs_FloatObj'".
  if (typed == nullptr) {
    throw ert_Error("%s:\ncue mapper entry %i holds '%s', not '%s'", functionA, keyA,
                    entry.pid().name(), rowA.name());
  }
  return typed;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers

const epi_Module* vfr_moduleOf(const ebs_ObjectRef& refA, const char* functionA,
                               const char* fieldA) {
  // An empty reference means no landmark module. Callers skip the step instead of failing.
  if (refA.empty()) return nullptr;
  const epi_Module* module = ebs_objectAs<epi_Module>(*refA.ptr(), vfr_moduleRow());
  if (module == nullptr) {
    // The result at the call sites in read is discarded. The call is there only for this class
    // check.
    throw ert_Error("%s:\n%s holds '%s', not 'epi_Module'", functionA, fieldA,
                    refA.ptr()->pid().name());
  }
  return module;
}

void vfr_runModule(const epi_Module* moduleA, epi_CommonDCR& carrierA) {
  // The module's output carrier replaces the input, so later steps see its refined graph. A null
  // module leaves the carrier as it was.
  if (moduleA != nullptr) carrierA = moduleA->in(carrierA).out();
}

evc_IdCue& vfr_templateHolder(epi_CommonDCR& carrierA) {
  // The slot is asked for an object of the id-cue row. The cast is to a reference, so it cannot
  // yield null.
  evc_IdCue& holder = dynamic_cast<evc_IdCue&>(carrierA.set(epi_MAIN_VISUAL_CUE, vfr_idCueRow()));
  // The id is rewritten on every run, so a reused holder never keeps an older image's id.
  holder.id(carrierA.imageID());
  return holder;
}

const ebs_ObjectSet* vfr_cueMapperSet(const ebs_ObjectRef& mapperA) {
  if (mapperA.empty()) return nullptr;
  // A mapper of another class yields null rather than an error. inProcess turns that into "Wrong
  // cue mapper", while cueFormatId treats it as no mapper and adds no bits.
  return ebs_objectAs<ebs_ObjectSet>(*mapperA.ptr(), vfr_objectSetRow());
}

bool vfr_mapperFloat(const ebs_ObjectSet& mapperA, int32 keyA, const char* functionA,
                     float& valueA) {
  const ebs_FloatObj* entry =
      mapperEntry<ebs_FloatObj>(mapperA, keyA, vfr_floatObjRow(), functionA);
  // valueA is written only when the key exists, so callers preset their defaults, e.g. fermi
  // centre 0 and factor 20.
  if (entry != nullptr) valueA = entry->value();
  return entry != nullptr;
}

bool vfr_mapperInt(const ebs_ObjectSet& mapperA, int32 keyA, const char* functionA, int32& valueA) {
  const ebs_IntObj* entry = mapperEntry<ebs_IntObj>(mapperA, keyA, vfr_intObjRow(), functionA);
  if (entry != nullptr) valueA = entry->value();
  return entry != nullptr;
}

void vfr_applyCueMaps(const ebs_ObjectSet& mapperA, const char* functionA, ets_FloatVec& vecA) {
  // Key 1 holds the list of vector maps. Without it the vector passes through unchanged.
  const ebs_ObjectCollection* maps =
      mapperEntry<ebs_ObjectCollection>(mapperA, 1, vfr_collectionRow(), functionA);
  if (maps == nullptr) return;
  for (int32 i = 0; i < maps->size(); ++i) {
    const ebs_Object& element = maps->object(i);
    const ets_VectorMap* map = ebs_objectAs<ets_VectorMap>(element, vfr_vectorMapRow());
    if (map == nullptr) {
      throw ert_Error("%s:\ncue map %i is '%s', not 'ets_VectorMap'", functionA, i,
                      element.pid().name());
    }
    // The maps are chained, each taking the previous one's output. Their order matters, and each
    // may change the vector's length.
    vecA = map->map(vecA);
  }
}

void vfr_checkCueBits(int32 bitsA, const char* functionA) {
  // Only 32 or 2 to 16 pass. The tests refuse 0, 1, 17 and 31.
  if (bitsA != 32 && (bitsA < 2 || bitsA > 16)) {
    throw ert_Error("%s:\ncue bits %i is neither 32 nor 2 to 16", functionA, bitsA);
  }
}

bool vfr_isTemplateIdCommand(const ebs_String& commandA) {
  // An exact, case-sensitive match of the whole command text.
  return strcmp(commandA.cStr(), "get template id") == 0;
}

// ---------------------------------------------------------------------------
// vfr_Converter

vfr_Converter::vfr_Converter()
    : scaleFactorE(1.0f),
      workWidthE(128),
      histEqualizationE(true),
      createAbsFloatCueE(false),
      createCplFloatCueE(false),
      subSpaceDimE(-1),
      cueBitsE(32),
      cueFormatIdOverlayE(0),
      centerGraphE(false),
      ipjSubDimE(-1),
      templateIdE(0) {}

// Delegating to the default constructor first gives the work objects fresh state. The assignment
// then copies only the module base and the settings.
vfr_Converter::vfr_Converter(const vfr_Converter& moduleA) : vfr_Converter() { *this = moduleA; }

vfr_Converter::vfr_Converter(const ebs_Object& objectA) : vfr_Converter() { *this = objectA; }

ebs_Object& vfr_Converter::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vfr_Converter>(
      *this, objectA, converterRow(),
      "ebs_Object& vfr_Converter::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vfr_Converter::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vfr_Converter& vfr_Converter::operator=(const vfr_Converter& moduleA) {
  // The guard stops a self-assignment from running the base assignment onto itself.
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  lmRefE = moduleA.lmRefE;
  refGraphE = moduleA.refGraphE;
  scaleFactorE = moduleA.scaleFactorE;
  workWidthE = moduleA.workWidthE;
  histEqualizationE = moduleA.histEqualizationE;
  gaborParamE = moduleA.gaborParamE;
  createAbsFloatCueE = moduleA.createAbsFloatCueE;
  createCplFloatCueE = moduleA.createCplFloatCueE;
  subSpaceDimE = moduleA.subSpaceDimE;
  cueBitsE = moduleA.cueBitsE;
  cueFormatIdOverlayE = moduleA.cueFormatIdOverlayE;
  cueMapperE = moduleA.cueMapperE;
  centerGraphE = moduleA.centerGraphE;
  imageProjectorE = moduleA.imageProjectorE;
  ipjSubDimE = moduleA.ipjSubDimE;
  return *this;
}

const ebs_ClassId& vfr_Converter::pid() const { return converterRow(); }

esm_OutStream& vfr_Converter::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  // The base record goes first, then the version, then the fields in the fixed order that read
  // expects.
  ebs_version(outA, pid(), kConverterVersion, true);
  ebs_writeField(outA, "lm ref =            ", lmRefE);
  ebs_writeField(outA, "ref graph =         ", refGraphE);
  ebs_writeField(outA, "scale factor =      ", scaleFactorE);
  ebs_writeField(outA, "work width =        ", workWidthE);
  ebs_writeField(outA, "hist equalization = ", histEqualizationE);
  ebs_writeField(outA, "gabor param =       ", gaborParamE);
  ebs_writeField(outA, "create abs float cue = ", createAbsFloatCueE);
  ebs_writeField(outA, "create cpl float cue = ", createCplFloatCueE);
  ebs_writeField(outA, "sub space dim = ", subSpaceDimE);
  ebs_writeField(outA, "cue bits = ", cueBitsE);
  ebs_writeField(outA, "cue format id overlay = ", cueFormatIdOverlayE);
  ebs_writeField(outA, "cue mapper ref = ", cueMapperE);
  ebs_writeField(outA, "center graph = ", centerGraphE);
  ebs_writeField(outA, "image projector ref = ", imageProjectorE);
  ebs_writeField(outA, "ipj sub dim = ", ipjSubDimE);
  return outA;
}

esm_InStream& vfr_Converter::read(esm_InStream& inA) {
  epi_Module::read(inA);
  const int32 version = ebs_version(inA, pid(), kConverterVersion, true);
  // Fields are read into this copy and checked there. A record that fails a check throws before
  // the assignment below, so the module keeps its old settings; the tests show lm ref staying
  // empty after a refused read.
  vfr_Converter in(*this);
  // Since 1.08, lm ref comes first in the record. Older records lack it and keep the current
  // reference.
  if (version >= 108) ebs_readField(inA, "lm ref =", in.lmRefE);
  ebs_readField(inA, "ref graph =", in.refGraphE);
  ebs_readField(inA, "scale factor =", in.scaleFactorE);
  ebs_readField(inA, "work width =", in.workWidthE);
  ebs_readField(inA, "hist equalization =", in.histEqualizationE);
  ebs_readField(inA, "gabor param =", in.gaborParamE);
  if (version >= 101) {
    ebs_readField(inA, "create abs float cue =", in.createAbsFloatCueE);
    ebs_readField(inA, "create cpl float cue =", in.createCplFloatCueE);
  }
  if (version >= 102) ebs_readField(inA, "sub space dim =", in.subSpaceDimE);
  // The reads follow the record's layout, not the order of the version numbers. The cue mapper
  // (1.03) comes after the overlay (1.05), so a 1.04 record has the cue bits and then the mapper,
  // but no overlay.
  if (version >= 104) ebs_readField(inA, "cue bits =", in.cueBitsE);
  if (version >= 105) ebs_readField(inA, "cue format id overlay =", in.cueFormatIdOverlayE);
  if (version >= 103) ebs_readField(inA, "cue mapper ref =", in.cueMapperE);
  if (version >= 106) ebs_readField(inA, "center graph =", in.centerGraphE);
  if (version >= 107) ebs_readField(inA, "image projector ref =", in.imageProjectorE);
  if (version >= 109) ebs_readField(inA, "ipj sub dim =", in.ipjSubDimE);
  // Only the class is checked here. The module itself is fetched again on each run.
  vfr_moduleOf(in.lmRefE, kConverterRead, "lm ref");
  vfr_checkGraphRef(in.refGraphE, kConverterRead, "ref graph");
  // Only the magnitude template shaped by a cue mapper takes the bits.
  if (in.createAbsFloatCueE && !in.cueMapperE.empty()) {
    // The bits are checked only when the magnitude form with a mapper is on, because inProcess
    // uses cueBitsE only on that path. A record with mapper NULL or magnitudes off may hold any
    // value, such as 0.
    vfr_checkCueBits(in.cueBitsE, kConverterRead);
  }
  *this = in;
  reset();
  return inA;
}

void vfr_Converter::collectivate() {
  if (!refGraphE.empty()) refGraphE.ptr()->collectivate();
  if (!cueMapperE.empty()) cueMapperE.ptr()->collectivate();
}

int32 vfr_Converter::cueFormatId() const {
  // Starts at 0, so a missing mapper, a mapper of another class or an absent key 4 gives the
  // overlay alone. With overlay 0x10 and key 4 set to 3 the result is 0x13. A key 4 of the wrong
  // class throws.
  int32 bits = 0;
  const ebs_ObjectSet* mapper = vfr_cueMapperSet(cueMapperE);
  if (mapper != nullptr) vfr_mapperInt(*mapper, 4, kConverterFormatId, bits);
  return cueFormatIdOverlayE | bits;
}

ebs_ObjectRef vfr_Converter::createCue(const ets_FloatVec& vecA) const {
  evc_FloatCue cue;
  cue.vector() = vecA;
  // The cue keeps evc_FloatCue's own format and fermi values. Only the vector is set, then
  // normalised in place.
  cue.vector().normalize();
  return ebs_ObjectRef(cue);
}

ebs_ObjectRef vfr_Converter::createCue(const ebs_ObjectSet& mapperA,
                                       const ets_FloatVec& vecA) const {
  // A working copy, so the maps and the truncation below do not touch the caller's vector.
  ets_FloatVec vec = vecA;
  vfr_applyCueMaps(mapperA, kConverterCreateCue, vec);
  evc_FloatCue cue;
  float center = 0.0f;
  // The fermi defaults, overridden by mapper keys 2 and 3 when present.
  float factor = 20.0f;
  vfr_mapperFloat(mapperA, 2, kConverterCreateCue, center);
  vfr_mapperFloat(mapperA, 3, kConverterCreateCue, factor);
  cue.fermiCenter(center);
  cue.fermiFactor(factor);
  // The cut comes after the maps and before the normalisation, so the shorter vector still has
  // unit length. In the tests 48 magnitudes become 10.
  if (subSpaceDimE != -1) vec = vec.subVec(subSpaceDimE, 0);
  vec.normalize();
  cue.vector() = vec;
  int32 bits = 0;
  vfr_mapperInt(mapperA, 4, kConverterCreateCue, bits);
  cue.formatId(cueFormatIdOverlayE | bits);
  // A setting of 32 keeps the float cue. Any other value packs it into a compact cue of cueBitsE
  // bits per value; 8 bits on 10 values gives a 10-entry compact cue.
  if (cueBitsE == 32) return ebs_ObjectRef(cue);
  evc_CompactCue compact;
  compact.create(cue, cueBitsE);
  return ebs_ObjectRef(compact);
}

ebs_ObjectRef vfr_Converter::createCpsCue(const ebs_ObjectCollection&, const ets_FloatVec&) const {
  // Always throws. inProcess calls this whenever mapper key 8 is present and key 9 is not 2, so
  // such a mapper stops the run.
  throw ert_Error(
      "%s:\nfunction is no longer supported",
      "ebs_ObjectRef vfr_Converter::createCpsCue( const ebs_ObjectCollection& mapArrA, const "
      "ets_FloatVec& vecA ) const");
}

ebs_ObjectRef vfr_Converter::createCscCue(const ebs_ObjectCollection&, const ets_FloatVec&) const {
  // Always throws. inProcess reaches it when key 8 is present and key 9 holds 2.
  throw ert_Error(
      "%s:\nfunction is no longer supported",
      "ebs_ObjectRef vfr_Converter::createCscCue( const ebs_ObjectCollection& mapArrA, const "
      "ets_FloatVec& vecA ) const");
}

ets_FloatVec vfr_Converter::projectorVec() const {
  ets_FloatVec vec;
  // With no projector the template is the jet magnitudes alone.
  if (imageProjectorE.empty()) return vec;
  const ebs_Object& object = *imageProjectorE.ptr();
  // The reference holds either one projector or a collection of them. An object of neither class
  // adds nothing.
  if (const vfs_ImageProjector* projector =
          ebs_objectAs<vfs_ImageProjector>(object, projectorRow())) {
    appendProjection(*projector, frameE.workImageE, frameE.refGraphE, vec);
  } else if (const ebs_ObjectCollection* projectors =
                 ebs_objectAs<ebs_ObjectCollection>(object, vfr_collectionRow())) {
    // Every element of the collection must be a projector. Parts are appended in collection order.
    for (int32 i = 0; i < projectors->size(); ++i) {
      const ebs_Object& element = projectors->object(i);
      const vfs_ImageProjector* projector =
          ebs_objectAs<vfs_ImageProjector>(element, projectorRow());
      if (projector == nullptr) {
        throw ert_Error("%s:\nimage projector %i is '%s', not 'vfs_ImageProjector'",
                        kConverterInProcess, i, element.pid().name());
      }
      appendProjection(*projector, frameE.workImageE, frameE.refGraphE, vec);
    }
  }
  // Keeps only ipjSubDimE values of the joined projections. With -1 (the default) nothing is cut;
  // one 3-value projector with 2 gives 2 values.
  if (ipjSubDimE != -1) vec = vec.subVec(ipjSubDimE, 0);
  return vec;
}

void vfr_Converter::inProcess() const {
  // The landmark module runs before the graph is fitted, so the fit uses the landmarks it refined.
  vfr_runModule(vfr_moduleOf(lmRefE, kConverterInProcess, "lm ref"), outDcrE);
  epi_CommonDCR& carrier = outDCR();
  const eim_ByteImage& image = vfr_carrierByteImage(carrier.slotSet(), kConverterInProcess);
  if (refGraphE.empty()) throw ert_Error("%s:\nno reference graph", kConverterInProcess);
  const ebs_BitField all(vfr_ALL_BITS);
  // The reference graph is copied into the frame on each run, so the scaling below applies to a
  // fresh copy and never builds up across runs.
  frameE.refGraphE = dynamic_cast<const egp_SpatialGraph&>(refGraphE.object(vfr_spatialGraphRow()));
  frameE.refGraphE.scale(scaleFactorE, all);
  if (centerGraphE) {
    // Half the work width is the centre of the square work image, e.g. 128 >> 1 = 64.
    const float half = static_cast<float>(workWidthE >> 1);
    vfr_centreXY(frameE.refGraphE, half, half);
  }
  frameE.fit(image, carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH), workWidthE, false,
             histEqualizationE);
  // This must come after fit, because projectorVec reads the work image and graph that fit fills
  // in.
  const ets_FloatVec projection = projectorVec();

  cueImageE.init(frameE.workImageE, gaborParamE);
  cueImageE.extractCues(frameE.refGraphE.clusterXY(all), cuesE);
  const ebs_AbsPhaseArr& jets = cuesE.data();
  // Values per template, i.e. nodes times jet length. The tests' 6-node graph with 8-coefficient
  // jets gives 48.
  const int32 n = cuesE.size() * cuesE.jetLength();

  // Each branch below replaces only the holder's cue. The holder keeps the id set just before.
  evc_IdCue& holder = vfr_templateHolder(carrier);
  // The magnitude form is tested first, so it wins when both flags are set.
  if (createAbsFloatCueE) {
    ets_FloatVec vec;
    vec.size(n + projection.size(), false);
    for (int32 i = 0; i < n; ++i) vec[i] = jets[i].absE;
    for (int32 i = 0; i < projection.size(); ++i) vec[n + i] = projection[i];
    // After this normalisation each projector part is a unit vector scaled by the same factor as
    // the magnitudes.
    vec.normalize();
    if (cueMapperE.empty()) {
      holder = *createCue(vec).ptr();
      return;
    }
    const ebs_ObjectSet* mapper = vfr_cueMapperSet(cueMapperE);
    // A mapper that is set but not an ebs_ObjectSet refuses the magnitude form. The other forms
    // never read it.
    if (mapper == nullptr) throw ert_Error("%s:\nWrong cue mapper", kConverterInProcess);
    if (mapper->contains(8)) {
      int32 form = 0;
      // Key 9 defaults to 0 when absent, so a bare key 8 selects createCpsCue. Both retired forms
      // throw, so the call below is never reached with key 8.
      vfr_mapperInt(*mapper, 9, kConverterInProcess, form);
      if (form == 2) {
        createCscCue(*mapper, vec);
      } else {
        createCpsCue(*mapper, vec);
      }
    }
    holder = *createCue(*mapper, vec).ptr();
  } else if (createCplFloatCueE) {
    evc_FloatCue cue;
    ets_FloatVec& vec = cue.vector();
    vec.size(2 * n, false);
    for (int32 i = 0; i < n; ++i) {
      // Each jet coefficient becomes a complex number, and its real and imaginary parts are stored
      // side by side at 2i and 2i + 1. The 48 coefficients give 96 values.
      const ebs_Complex c(jets[i]);
      vec[2 * i] = c.reE;
      vec[2 * i + 1] = c.imE;
    }
    vec.normalize();
    holder = cue;
  } else {
    // Neither flag is set: the jet array itself becomes the template.
    holder = cuesE;
  }
}

ebs_ObjectPtr vfr_Converter::execute(const ebs_String& commandA, const ebs_ObjectList& argumentsA) {
  // Commands other than "get template id" go to the module base.
  if (!vfr_isTemplateIdCommand(commandA)) return epi_Module::execute(commandA, argumentsA);
  ebs_ObjectPtr id;
  // The new number object is adopted by the returned pointer, which owns it from then on.
  id.adopt(new ebs_IntObj(cueFormatId()));
  return id;
}

const void* vfr_Converter::execute(const ebs_String& commandA, const void* argPtrA) {
  if (!vfr_isTemplateIdCommand(commandA)) return epi_Module::execute(commandA, argPtrA);
  // The id is stored in a member, so the returned address stays valid after the call. The next
  // call through this overload overwrites it.
  templateIdE = cueFormatId();
  return &templateIdE;
}

bool vfr_Converter::executes(const ebs_String& commandA) const {
  return vfr_isTemplateIdCommand(commandA);
}
