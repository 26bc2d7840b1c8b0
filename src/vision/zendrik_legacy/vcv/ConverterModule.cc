/*
 * Turns the face held in a data carrier into a recognition template, or into a pre-cue and back,
 * depending on the stored pre-template mode. The anonymous helpers look up class-table rows and
 * check that each optional reference holds an object of the expected class; empty references come
 * back as null. inProcess first checks both creators, then takes the face either from the carrier
 * or from a pre-cue unpacked into a temporary carrier. It runs the optional landmark and scorer
 * modules on that face and picks the score, and only then switches on the mode to write its
 * result. execute answers the two commands the module adds to its base, and read and write handle
 * the versioned record.
 */
#include "vision/zendrik_legacy/vcv/ConverterModule.h"

#include <cstring>
#include <string>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/epi/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/PreCue.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vcv/Creators.h"
#include "vision/zendrik_legacy/vcv/PreTemplate.h"

namespace {

// Written as the record's version; read accepts older records, and the preset score, scorer ref
// and score tag are read only when the version is above 100.
constexpr int32 kConverterModuleVersion = 101;

const char kInProcess[] = "void vcv_ConverterModule::inProcess() const";
const char kExecute[] =
    "const void* vcv_ConverterModule::execute( const ebs_String& commandA, const void* argPtrA )";

// Each row is found by its fixed position in its module's class table; those positions are part of
// the stream format, so the indices must stay as they are.
const ebs_ClassId& converterModuleRow() { return vcv_classIdArrG[0x02]; }
const ebs_ClassId& converterCueCreatorRow() { return vcv_classIdArrG[0x01]; }
const ebs_ClassId& moduleRow() { return epi_classIdArrG[0x0F]; }
const ebs_ClassId& preCueRow() { return evc_classIdArrG[0x19]; }
const ebs_ClassId& preCueCreatorRow() { return evc_classIdArrG[0x1A]; }
const ebs_ClassId& objectSSetRow() { return ebs_classIdArrG[0x27]; }
const ebs_ClassId& segmLCRow() { return eim_classIdArrG[0x15]; }

// The object of the reference as a T of the row's class (null for an empty
// reference); another class raises "incorrect <whatA> '<class>'".
template <class T>
const T* checkedRefAs(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* functionA,
                      const char* whatA) {
  // An empty reference is not an error: callers get null and decide for themselves whether the
  // object is required.
  if (refA.empty()) return nullptr;
  // ebs_objectAs yields null for an object of another class, which turns into the "incorrect ..."
  // error naming the class actually held.
  const T* held = ebs_objectAs<T>(*refA.ptr(), rowA);
  if (held == nullptr) {
    throw ert_Error("%s:\nincorrect %s '%s'\n", functionA, whatA, refA.ptr()->pid().name());
  }
  return held;
}

const vcv_CueCreator* cueCreatorOf(const ebs_ObjectRef& refA, const char* functionA) {
  return checkedRefAs<vcv_CueCreator>(refA, converterCueCreatorRow(), functionA, "cue creator");
}

const evc_PreCueCreator* preCueCreatorOf(const ebs_ObjectRef& refA, const char* functionA) {
  return checkedRefAs<evc_PreCueCreator>(refA, preCueCreatorRow(), functionA, "precue creator");
}

// Runs the referenced module on the carrier (nothing for an empty
// reference); returns whether it ran.
bool runModule(const ebs_ObjectRef& refA, const char* whatA, epi_CommonDCR& carrierA) {
  const epi_Module* module = checkedRefAs<epi_Module>(refA, moduleRow(), kInProcess, whatA);
  if (module == nullptr) return false;
  // The carrier is overwritten with the module's output, so whatever that module leaves out of its
  // output is gone for the steps that follow.
  carrierA = module->in(carrierA).out();
  return true;
}

// The carrier's face, its image and graph checked to be of their slots'
// classes.
void takeFace(const epi_CommonDCR& carrierA, vcv_PreTemplateFace& faceA) {
  // These two calls are made only for their checks; the returned references are discarded before
  // the face takes the carrier.
  carrierA.image(epi_MAIN_BYTE_IMAGE);
  carrierA.spatialGraph(epi_MAIN_SPATIAL_GRAPH);
  faceA.take(carrierA);
}

}  // namespace

// The template id stays -1 until "get template id" finds a cue creator.
vcv_ConverterModule::vcv_ConverterModule()
    : presetScoreE(0.7f), processModeE(vcv_PRE_TEMPLATE_OFF), templateIdE(-1) {}

// Delegating to the default constructor first means templateIdE, which operator= does not copy,
// starts at -1 in every copy.
vcv_ConverterModule::vcv_ConverterModule(const vcv_ConverterModule& moduleA)
    : vcv_ConverterModule() {
  *this = moduleA;
}

vcv_ConverterModule::vcv_ConverterModule(const ebs_Object& objectA) : vcv_ConverterModule() {
  *this = objectA;
}

ebs_Object& vcv_ConverterModule::operator=(const ebs_Object& objectA) {
  // ebs_assignAs refuses any object that is not of this row's class, raising "cannot convert class
  // ...".
  return ebs_assignAs<vcv_ConverterModule>(
      *this, objectA, converterModuleRow(),
      "ebs_Object& vcv_ConverterModule::operator=( const ebs_Object& objectA ) ");
}

epi_Module& vcv_ConverterModule::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

vcv_ConverterModule& vcv_ConverterModule::operator=(const vcv_ConverterModule& moduleA) {
  // The self-assignment guard keeps the base assignment and the reference copies from running on
  // the object they read from.
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  presetScoreE = moduleA.presetScoreE;
  lmRefE = moduleA.lmRefE;
  scorerRefE = moduleA.scorerRefE;
  cueCreatorE = moduleA.cueCreatorE;
  preCueCreatorE = moduleA.preCueCreatorE;
  processModeE = moduleA.processModeE;
  scoreTagE = moduleA.scoreTagE;
  return *this;
}

const ebs_ClassId& vcv_ConverterModule::pid() const { return converterModuleRow(); }

esm_OutStream& vcv_ConverterModule::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kConverterModuleVersion, true);
  ebs_writeField(outA, "preset score =    ", presetScoreE);
  ebs_writeField(outA, "lm ref =          ", lmRefE);
  ebs_writeField(outA, "scorer ref =      ", scorerRefE);
  // The score tag is written as a string block rather than as a field, so its label is added by
  // hand, and only for ASCII streams.
  if (outA.ascii()) outA.write("score tag = ");
  scoreTagE.writeBlock(outA);
  if (outA.ascii()) outA.write('\n');
  ebs_writeField(outA, "cue creator =     ", cueCreatorE);
  ebs_writeField(outA, "pre cue creator = ", preCueCreatorE);
  ebs_writeField(outA, "process mode =    ", processModeE);
  return outA;
}

esm_InStream& vcv_ConverterModule::read(esm_InStream& inA) {
  epi_Module::read(inA);
  const int32 version = ebs_version(inA, pid(), kConverterModuleVersion, true);
  // Reading into a copy and assigning it only at the end leaves *this unchanged when any field
  // fails. Fields missing from a 1.00 record keep their current values, because the copy starts
  // from *this.
  vcv_ConverterModule in(*this);
  if (version > 100) ebs_readField(inA, "preset score =", in.presetScoreE);
  ebs_readField(inA, "lm ref =", in.lmRefE);
  if (version > 100) {
    ebs_readField(inA, "scorer ref =", in.scorerRefE);
    if (inA.ascii()) inA.check("score tag =");
    in.scoreTagE.readBlock(inA);
  }
  ebs_readField(inA, "cue creator =", in.cueCreatorE);
  ebs_readField(inA, "pre cue creator =", in.preCueCreatorE);
  ebs_readField(inA, "process mode =", in.processModeE);
  *this = in;
  return inA;
}

void vcv_ConverterModule::inProcess() const {
  // Everything is written into the module's own output carrier, so slots changed before an error
  // stay changed.
  epi_CommonDCR& carrier = outDCR();
  float score = presetScoreE;
  // Both creators are checked before any module runs, so a creator of the wrong class is reported
  // first, even for an empty carrier.
  const vcv_CueCreator* cueCreator = cueCreatorOf(cueCreatorE, kInProcess);
  const evc_PreCueCreator* preCueCreator = preCueCreatorOf(preCueCreatorE, kInProcess);
  // Without a cue creator the format id is 0, which is what a pre-cue's id is compared against
  // below.
  const int32 formatId = cueCreator != nullptr ? cueCreator->cueFormatId() : 0;

  vcv_PreTemplateFace face;
  epi_CommonDCR preCarrier;
  if (vcv_fromPreCue(processModeE, carrier)) {
    if (!carrier.contains(epi_PRE_CUE)) throw ert_Error("%s:\npretemplate expected", kInProcess);
    const ebs_Object& object = carrier.object(epi_PRE_CUE);
    const evc_PreCue* preCue = ebs_objectAs<evc_PreCue>(object, preCueRow());
    if (preCue == nullptr) {
      throw ert_Error("%s:\nincorrect pretemplate '%s'\n", kInProcess, object.pid().name());
    }
    vcv_unpackPreCue(*preCue, preCarrier);
    // The modules run on the unpacked pre-cue only when its id differs from the format id or a
    // scorer is set. Example: a pre-cue with id 5 and a creator with format 5 keep the preset 0.7,
    // while format 9 lets a landmark module with confidence 0.3 set the score.
    if (preCue->id() != formatId || !scorerRefE.empty()) {
      if (runModule(lmRefE, "landmark module", preCarrier)) score = preCarrier.confidence();
      if (runModule(scorerRefE, "scorer module", preCarrier)) {
        score = preCarrier.confidence();
      } else if (scoreTagE.length() > 0) {
        score = presetScoreE;
      }
    } else if (scoreTagE.length() > 0) {
      score = presetScoreE;
    }
    // The face comes from the temporary carrier, so the carrier's own image and graph are ignored
    // in this branch.
    takeFace(preCarrier, face);
  } else {
    if (!carrier.contains(epi_MAIN_BYTE_IMAGE) || !carrier.contains(epi_MAIN_SPATIAL_GRAPH)) {
      throw ert_Error("%s:\ndata carrier contains no useful information for this module",
                      kInProcess);
    }
    // The landmark confidence is taken first so that a scorer, when it runs, has the last word.
    if (runModule(lmRefE, "landmark module", carrier)) score = carrier.confidence();
    if (runModule(scorerRefE, "scorer module", carrier)) {
      score = carrier.confidence();
    } else if (scoreTagE.length() > 0 && carrier.contains(epi_ATTRIBUTES)) {
      score = presetScoreE;
      const ebs_Object& object = carrier.object(epi_ATTRIBUTES);
      const ebs_ObjectSSet* attributes = ebs_objectAs<ebs_ObjectSSet>(object, objectSSetRow());
      if (attributes == nullptr) {
        throw ert_Error("%s:\nincorrect attributes '%s'\n", kInProcess, object.pid().name());
      }
      if (attributes->index(scoreTagE) >= 0 && !attributes->objectRef(scoreTagE).empty()) {
        score = attributes->toFloat(scoreTagE);
      }
    }
    takeFace(carrier, face);
  }

  // Only out and restore are matched; off, in and any other stored value reach the default case
  // and make a template.
  switch (processModeE) {
    case vcv_PRE_TEMPLATE_OUT: {
      if (preCueCreator == nullptr) throw ert_Error("%s:\npre cue creator missing", kInProcess);
      // Any earlier template is removed first, so after this mode the carrier holds the pre-cue
      // and no template.
      carrier.remove(epi_MAIN_VISUAL_CUE);
      const ebs_ObjectPtr input = face.joined();
      ebs_ObjectPtr preCuePtr;
      // The new pre-cue is created from the class the creator names, checked to be an evc_PreCue,
      // and placed in the carrier before createPreCue fills it.
      preCuePtr.adopt(preCueCreator->preCueId().create());
      evc_PreCue* preCue = ebs_objectAs<evc_PreCue>(*preCuePtr, preCueRow());
      if (preCue == nullptr) {
        throw ert_Error("%s:\nincorrect pretemplate '%s'\n", kInProcess, preCuePtr->pid().name());
      }
      carrier.set(epi_PRE_CUE).objectPtr(preCuePtr);
      preCueCreator->createPreCue(dynamic_cast<const eim_Image&>(*input), face.graph(), formatId,
                                  *preCue);
      return;
    }
    case vcv_PRE_TEMPLATE_RESTORE:
      face.restore(carrier);
      return;
    default: {
      if (cueCreator == nullptr) throw ert_Error("%s:\ncue creator missing", kInProcess);
      // The joined image is used only when the creator's preferred image class has the same id as
      // the segmLC row; otherwise the plain face image is passed.
      const bool join = cueCreator->preferredImagePid().id() == segmLCRow().id();
      const ebs_ObjectPtr input = join ? face.joined() : face.imageE;
      // The template replaces any pre-cue, so a carrier never leaves this case holding both.
      carrier.remove(epi_PRE_CUE);
      const ebs_ObjectRef cue =
          (*cueCreator)(dynamic_cast<const eim_Image&>(*input), face.graph(), score);
      carrier.set(epi_MAIN_VISUAL_CUE, *cue.ptr());
      // The confidence slot receives the same score that was handed to the cue creator.
      carrier.set(epi_CONFIDENCE, ebs_FloatObj(score));
      return;
    }
  }
}

const void* vcv_ConverterModule::execute(const ebs_String& commandA, const void* argPtrA) {
  // Commands are matched exactly and case-sensitively.
  if (strcmp(commandA.cStr(), "get template id") == 0) {
    // The pre-cue creator is checked only for its class and the result is dropped, so a wrong one
    // makes this command fail even when the cue creator is valid.
    preCueCreatorOf(preCueCreatorE, kExecute);
    if (const vcv_CueCreator* creator = cueCreatorOf(cueCreatorE, kExecute)) {
      // Without a cue creator the template id keeps its previous value.
      templateIdE = creator->cueFormatId();
    }
    // The address of a member is returned, so it stays valid only as long as this module does.
    return &templateIdE;
  }
  if (strcmp(commandA.cStr(), "set pretemplate mode") != 0) {
    return epi_Module::execute(commandA, argPtrA);
  }
  const char* argument = static_cast<const char*>(argPtrA);
  std::string name;
  // A negative mode means the argument was not recognised; name receives the parsed spelling used
  // in the messages below.
  const int32 mode = vcv_preTemplateMode(argument, name);
  if (mode < 0) {
    throw ert_Error(
        "%s:\ncommand = %s\nInvalid argument (%s), \"in\"|\"out\"|\"off\"|\"restore\" expected.",
        kExecute, commandA.cStr(), argument != nullptr ? name.c_str() : "NULL");
  }
  // The mode is stored before the check for out, so a refused out stays set and makes the next
  // inProcess fail with "pre cue creator missing".
  processModeE = mode;
  if (mode == vcv_PRE_TEMPLATE_OUT && preCueCreatorE.empty()) {
    throw ert_Error("%s:\ncommand = %s\nThis mode is not supported by this converter module.",
                    kExecute, name.c_str());
  }
  return nullptr;
}

// These are the same exact strings that execute handles itself.
bool vcv_ConverterModule::executes(const ebs_String& commandA) const {
  return strcmp(commandA.cStr(), "get template id") == 0 ||
         strcmp(commandA.cStr(), "set pretemplate mode") == 0;
}
