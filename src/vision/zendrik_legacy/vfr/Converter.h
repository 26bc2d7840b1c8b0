// vfr_Converter (class 0x401015): the pipeline module that turns the face in
// a data carrier (main byte image and spatial graph, optionally refined by a
// landmark module first) into a recognition template of Gabor jets.
//
// Each run copies the reference graph, scales it about its centre and
// optionally centres it in the square work image, aligns the face onto it
// and lays it onto the face's landmarks (see vfr_FaceFrame), optionally
// equalises the work image over the graph's box, and samples one jet at
// every reference node. The carrier's main visual cue becomes an evc_IdCue
// holding the image id and the template: the jet array itself, or with
// "create abs float cue" the unit vector of the jet magnitudes followed by
// the unit vectors of the image projector(s), or with "create cpl float cue"
// the unit vector of the jets' real and imaginary parts. A cue mapper (an
// ebs_ObjectSet) shapes the magnitude vector: key 1 a collection of vector
// maps applied in order, keys 2 and 3 the fermi centre and factor
// (ebs_FloatObj), key 4 bits OR-ed into the format id (ebs_IntObj), key 8 a
// retired cue form (refused). Entries of another class are refused.
//
// The command "get template id" answers the cue format id overlay OR-ed with
// the mapper's key 4.
//
// Record after the module base: version 1.09 (number only), then "lm ref =",
// "ref graph =", "scale factor =", "work width =", "hist equalization =",
// "gabor param =", "create abs float cue =", "create cpl float cue =", "sub
// space dim =", "cue bits =", "cue format id overlay =", "cue mapper ref =",
// "center graph =", "image projector ref =", "ipj sub dim =". Older records
// lack fields by version (1.08 adds lm ref at the front, 1.00 ends after the
// Gabor parameters); absent fields keep their values. A record that makes
// the magnitude template with a cue mapper is refused when its cue bits are
// neither 32 nor 2 to 16.
//
// The converters also share the helpers below with vfr_AdvancedConverter.
#ifndef VISION_ZENDRIK_LEGACY_VFR_CONVERTER_H_
#define VISION_ZENDRIK_LEGACY_VFR_CONVERTER_H_

#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/egc/APhCueArr.h"
#include "vision/zendrik_legacy/egc/APhSpcCueImg.h"
#include "vision/zendrik_legacy/egc/GaborParam.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/vfr/FaceFrame.h"

class evc_IdCue;

class vfr_Converter : public epi_Module {
 public:
  vfr_Converter();
  vfr_Converter(const vfr_Converter& moduleA);
  explicit vfr_Converter(const ebs_Object& objectA);
  ~vfr_Converter() override {}

  // Accepts vfr_Converter (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The module base and the settings; not the work objects.
  virtual vfr_Converter& operator=(const vfr_Converter& moduleA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void free() override { epi_Module::free(); }

  void inProcess() const override;
  using epi_Module::execute;
  // "get template id": a new ebs_IntObj, or the address of the template-id
  // buffer, holding cueFormatId().
  ebs_ObjectPtr execute(const ebs_String& commandA, const ebs_ObjectList& argumentsA) override;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  // The overlay OR-ed with key 4 of a cue mapper set.
  int32 cueFormatId() const;
  // A float cue (format 0, fermi 0 and 20) holding vecA at unit length.
  ebs_ObjectRef createCue(const ets_FloatVec& vecA) const;
  // The float or compact cue that the mapper makes of vecA (see above).
  ebs_ObjectRef createCue(const ebs_ObjectSet& mapperA, const ets_FloatVec& vecA) const;
  // Retired cue forms: always ert_Error.
  ebs_ObjectRef createCpsCue(const ebs_ObjectCollection& mapArrA, const ets_FloatVec& vecA) const;
  ebs_ObjectRef createCscCue(const ebs_ObjectCollection& mapArrA, const ets_FloatVec& vecA) const;

  ebs_ObjectRef lmRefE;
  ebs_ObjectRef refGraphE;
  float scaleFactorE;
  int32 workWidthE;
  bool histEqualizationE;
  egc_GaborParam gaborParamE;
  bool createAbsFloatCueE;
  bool createCplFloatCueE;
  int32 subSpaceDimE;
  int32 cueBitsE;
  int32 cueFormatIdOverlayE;
  ebs_ObjectRef cueMapperE;
  bool centerGraphE;
  ebs_ObjectRef imageProjectorE;
  int32 ipjSubDimE;

 private:
  // The projector vector of the work image (empty without projector).
  ets_FloatVec projectorVec() const;

  mutable int32 templateIdE;
  mutable vfr_FaceFrame frameE;
  mutable egc_APhSpcCueImg cueImageE;
  mutable egc_APhHomCueArr cuesE;
};

// ---------------------------------------------------------------------------
// Shared by the recognition converters.

// The module in a landmark reference (an empty reference: none); another
// class raises "<functionA>:\n<fieldA> holds '<class>', not 'epi_Module'".
const epi_Module* vfr_moduleOf(const ebs_ObjectRef& refA, const char* functionA,
                               const char* fieldA);

// The carrier's slot set after the module ran on it, when there is one.
void vfr_runModule(const epi_Module* moduleA, epi_CommonDCR& carrierA);

// The carrier's main visual cue as an evc_IdCue (the held one, or a new one
// replacing what the slot held) with the carrier's image id.
evc_IdCue& vfr_templateHolder(epi_CommonDCR& carrierA);

// The cue mapper as a set, or null when it is empty or of another class.
const ebs_ObjectSet* vfr_cueMapperSet(const ebs_ObjectRef& mapperA);

// Checked entries of a cue mapper set (whether the key is present, and its
// value); an entry of another class raises ert_Error naming functionA.
bool vfr_mapperFloat(const ebs_ObjectSet& mapperA, int32 keyA, const char* functionA,
                     float& valueA);
bool vfr_mapperInt(const ebs_ObjectSet& mapperA, int32 keyA, const char* functionA, int32& valueA);
// vecA replaced by the images of the maps under key 1, in order.
void vfr_applyCueMaps(const ebs_ObjectSet& mapperA, const char* functionA, ets_FloatVec& vecA);

// Refuses, naming functionA, a "cue bits" setting that gives no template:
// 32 (float values) and 2 to 16 bits per value do.
void vfr_checkCueBits(int32 bitsA, const char* functionA);

// Whether the command is "get template id".
bool vfr_isTemplateIdCommand(const ebs_String& commandA);

#endif  // VISION_ZENDRIK_LEGACY_VFR_CONVERTER_H_
