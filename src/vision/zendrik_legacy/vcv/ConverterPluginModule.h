// vcv_ConverterPluginModule (class 0x42E00A): a pipeline module whose
// template body comes from outside the library, through two plain C
// callbacks that its owner (the toolkit's converter plug-in) connects with
// init(): the carrier callback receives each carrier that enters the module,
// the template callback is asked for the next template body, its id and its
// score.
//
// in() optionally normalises the face (image, chrominance and graph) with an
// image transform, hands the carrier to the carrier callback and counts one
// pending template; out() asks the template callback for it and wraps the
// body in the plug-in template format, held by a vcv_SdkCue in the carrier's
// visual-cue slot, with the score in the confidence slot. When the plug-in
// answers later carriers with buffered templates (more than one pending),
// the carrier handed on holds only the template and its confidence.
//
// Plug-in template format (uint32 words, host byte order; the body bytes
// follow the header unchanged, the bytes of the last word beyond the body
// are zero; the checksum word makes the wrapping sum of all words
// 0xFFFFFFFF):
//
//   normal header   word 0 total bytes, 1 0x42E008 (vcv_SdkCue), 2 template
//                   id, 3 body bytes, 4 checksum, 5... body
//   compact header  word 0 total bytes, 1 template id, 2 checksum, 3...
//                   body (its size a multiple of 4)
//
// Record after the module base: version 1.00 (number only); text "{", "image
// trafo ref = " and "compact header = " (any order when read), "}"; binary
// the reference and the bool.
#ifndef VISION_ZENDRIK_LEGACY_VCV_CONVERTER_PLUGIN_MODULE_H_
#define VISION_ZENDRIK_LEGACY_VCV_CONVERTER_PLUGIN_MODULE_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/vcv/SdkCue.h"

// The header lengths of the plug-in template format in words, and word 1 of
// a normal header.
constexpr int32 vcv_PLUGIN_NORMAL_HEADER_WORDS = 5;
constexpr int32 vcv_PLUGIN_COMPACT_HEADER_WORDS = 3;
constexpr uint32 vcv_PLUGIN_NORMAL_HEADER_ID = 0x42E008;

// Receives a carrier entering the module; the first argument is the owner.
typedef void (*vcv_DcrCallback)(void* parentA, const epi_CommonDCR& carrierA);
// Fills bodyA with the next template body and *idA with its id; returns its
// score.
typedef float (*vcv_CueCallback)(void* parentA, int32* idA, ebs_ByteArr* bodyA);

class vcv_ConverterPluginModule : public epi_Module {
 public:
  vcv_ConverterPluginModule();
  vcv_ConverterPluginModule(const vcv_ConverterPluginModule& moduleA);
  explicit vcv_ConverterPluginModule(const ebs_Object& objectA);
  ~vcv_ConverterPluginModule() override {}

  // Accepts vcv_ConverterPluginModule (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The module base, the settings (the transform cloned), the owner and the
  // callbacks; not the pending count nor the out carrier.
  virtual vcv_ConverterPluginModule& operator=(const vcv_ConverterPluginModule& moduleA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // The carrier out() hands on.
  epi_CommonDCR& outDCR() const override;
  // Needs an owner; a set image transform needs a main image and graph.
  // When the carrier callback throws, nothing is counted.
  void inProcess() const override;
  // Needs the template callback. Without a pending carrier the out carrier
  // is emptied and not ready; otherwise it receives the template and the
  // confidence and is ready. When the callback or the template format
  // refuses, the pending count stays.
  void outProcess() const override;

  // Stores the owner and the two callbacks.
  void init(void* parentA, vcv_DcrCallback dcrCallbackA, vcv_CueCallback cueCallbackA);
  // The template of the body in the header form of compactHeaderE; a compact
  // header refuses a body size that is not a multiple of 4.
  vcv_SdkCue createCue(int32 idA, const ebs_ByteArr& dataA) const;
  // The complement of the wrapping sum of the words (0xFFFFFFFF for none):
  // the checksum word that makes a template sum to 0xFFFFFFFF.
  static uint32 checksumOffset(const ebs_IntArr& wordsA);

  int32 pendingCount() const { return pendingCountE; }
  void* pluginParent() const { return parentE; }

  ebs_ObjectRef imageTrafoRefE;
  bool compactHeaderE;

 private:
  mutable int32 pendingCountE;
  void* parentE;
  vcv_DcrCallback dcrCallbackE;
  vcv_CueCallback cueCallbackE;
  mutable epi_CommonDCR outCarrierE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCV_CONVERTER_PLUGIN_MODULE_H_
