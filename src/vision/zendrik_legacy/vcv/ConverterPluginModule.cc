/*
 * Hands a face carrier to a parent implementation through callbacks and wraps the parent's answer
 * into a template carrier. init must connect the parent and the two callbacks before processing.
 * inProcess optionally reshapes the image, chrominance and graph with an attached vde_ImageTrafo,
 * passes a copy of the carrier to the carrier callback and counts one pending result. outProcess
 * consumes one pending result: it asks the cue callback for an id, a body and a score and packs
 * them into a vcv_SdkCue. The cue gets a word header whose last word is derived from the words
 * themselves. The record holds the trafo reference and the compact-header flag inside one block.
 */
#include "vision/zendrik_legacy/vcv/ConverterPluginModule.h"

#include <cstring>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/evc/Template.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

namespace {

constexpr int32 kPluginModuleVersion = 100;

const char kPluginInProcess[] = "void vcv_ConverterPluginModule::inProcess() const";
const char kPluginOutProcess[] = "void vcv_ConverterPluginModule::outProcess() const";

const ebs_ClassId& pluginModuleRow() { return vcv_classIdArrG[0x0A]; }
const ebs_ClassId& imageTrafoRow() { return vde_classIdArrG[0x11]; }

}  // namespace

// The pending count starts at zero, so outProcess yields a not-ready carrier until inProcess has
// run.
vcv_ConverterPluginModule::vcv_ConverterPluginModule()
    : compactHeaderE(false),
      pendingCountE(0),
      parentE(nullptr),
      dcrCallbackE(nullptr),
      cueCallbackE(nullptr) {}

vcv_ConverterPluginModule::vcv_ConverterPluginModule(const vcv_ConverterPluginModule& moduleA)
    : vcv_ConverterPluginModule() {
  *this = moduleA;
}

vcv_ConverterPluginModule::vcv_ConverterPluginModule(const ebs_Object& objectA)
    : vcv_ConverterPluginModule() {
  *this = objectA;
}

ebs_Object& vcv_ConverterPluginModule::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vcv_ConverterPluginModule>(
      *this, objectA, pluginModuleRow(),
      "ebs_Object& vcv_ConverterPluginModule::operator=( const ebs_Object& "
      "objectA ) ");
}

epi_Module& vcv_ConverterPluginModule::operator=(const epi_Module& moduleA) {
  operator=(static_cast<const ebs_Object&>(moduleA));
  return *this;
}

// The callbacks and the parent pointer are copied as plain pointers, so a copy reports to the same
// parent.
vcv_ConverterPluginModule& vcv_ConverterPluginModule::operator=(
    const vcv_ConverterPluginModule& moduleA) {
  if (this == &moduleA) return *this;
  epi_Module::operator=(static_cast<const epi_Module&>(moduleA));
  imageTrafoRefE = moduleA.imageTrafoRefE;
  compactHeaderE = moduleA.compactHeaderE;
  parentE = moduleA.parentE;
  dcrCallbackE = moduleA.dcrCallbackE;
  cueCallbackE = moduleA.cueCallbackE;
  return *this;
}

const ebs_ClassId& vcv_ConverterPluginModule::pid() const { return pluginModuleRow(); }

esm_OutStream& vcv_ConverterPluginModule::write(esm_OutStream& outA) const {
  epi_Module::write(outA);
  ebs_version(outA, pid(), kPluginModuleVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "image trafo ref = ", imageTrafoRefE);
  ebs_writeField(outA, "compact header = ", compactHeaderE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vcv_ConverterPluginModule::read(esm_InStream& inA) {
  epi_Module::read(inA);
  ebs_version(inA, pid(), kPluginModuleVersion, true);
  // Reading into locals and storing them only at the end leaves the module unchanged if the record
  // fails part way through.
  ebs_ObjectRef trafo = imageTrafoRefE;
  bool compact = compactHeaderE;
  // ASCII records hold named fields inside a block, while binary records hold the reference and
  // the flag back to back.
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "image trafo ref", trafo);
      ebs_readBlockField(inA, "compact header", compact);
    });
  } else {
    trafo.read(inA);
    inA.read(compact);
  }
  imageTrafoRefE.swap(trafo);
  compactHeaderE = compact;
  return inA;
}

// outDCR returns the carrier that outProcess fills, not the carrier that inProcess copies.
epi_CommonDCR& vcv_ConverterPluginModule::outDCR() const { return outCarrierE; }

void vcv_ConverterPluginModule::init(void* parentA, vcv_DcrCallback dcrCallbackA,
                                     vcv_CueCallback cueCallbackA) {
  parentE = parentA;
  dcrCallbackE = dcrCallbackA;
  cueCallbackE = cueCallbackA;
}

void vcv_ConverterPluginModule::inProcess() const {
  // Without init there is no parent to report to, so processing is refused before the carrier is
  // touched.
  if (parentE == nullptr) {
    throw ert_Error("%s:\nThis plugin has no connection to a parent implementation.",
                    kPluginInProcess);
  }
  // The work is done on a copy, so outDcrE keeps the untransformed input that outProcess reuses
  // when one result is pending.
  epi_CommonDCR carrier(outDcrE);
  if (!imageTrafoRefE.empty()) {
    const vde_ImageTrafo* trafo =
        ebs_objectAs<vde_ImageTrafo>(*imageTrafoRefE.ptr(), imageTrafoRow());
    if (trafo == nullptr) {
      throw ert_Error("%s:\nwrong image trafo object attached (%s)", kPluginInProcess,
                      imageTrafoRefE.ptr()->pid().name());
    }
    if (!carrier.contains(epi_MAIN_SPATIAL_GRAPH)) {
      throw ert_Error("%s:\ndata carrier has no graph", kPluginInProcess);
    }
    // The graph is copied before the slots are replaced, and the same input graph serves both the
    // luma and the chrominance transform.
    const egp_SpatialGraph graph(carrier.spatialGraph(epi_MAIN_SPATIAL_GRAPH));
    if (!carrier.contains(epi_MAIN_BYTE_IMAGE)) {
      throw ert_Error("%s:\ndata carrier has no image", kPluginInProcess);
    }
    eim_ByteImage outImage;
    egp_SpatialGraph outGraph;
    trafo->process(carrier.image(epi_MAIN_BYTE_IMAGE), graph, outImage, outGraph);
    eim_UVByteImage outChroma;
    const bool chroma = carrier.contains(epi_MAIN_UV_IMAGE);
    if (chroma) trafo->process(carrier.image(epi_MAIN_UV_IMAGE), graph, outChroma);
    carrier.remove(epi_MAIN_BYTE_IMAGE);
    carrier.remove(epi_MAIN_SPATIAL_GRAPH);
    // The toolkit graph is replaced along with the main graph, so both slots end up holding the
    // transformed graph.
    carrier.remove(epi_TOOLKIT_GRAPH);
    carrier.set(epi_MAIN_BYTE_IMAGE, outImage);
    carrier.set(epi_MAIN_SPATIAL_GRAPH, outGraph);
    carrier.set(epi_TOOLKIT_GRAPH, outGraph);
    if (chroma) {
      carrier.remove(epi_MAIN_UV_IMAGE);
      carrier.set(epi_MAIN_UV_IMAGE, outChroma);
    }
  }
  // A null carrier callback skips the hand-off, but the result is still counted as pending.
  if (dcrCallbackE != nullptr) dcrCallbackE(parentE, carrier);
  ++pendingCountE;
}

void vcv_ConverterPluginModule::outProcess() const {
  // The cue callback is required even when nothing is pending, so this check comes first.
  if (cueCallbackE == nullptr) throw ert_Error("%s:\ncue callback not set", kPluginOutProcess);
  if (pendingCountE <= 0) {
    outCarrierE.free();
    outCarrierE.ready(false);
    return;
  }
  // With exactly one pending result the output starts from the input carrier; with more than one
  // it starts empty, because it cannot be told which input the answer belongs to.
  if (pendingCountE == 1) {
    outCarrierE = outDcrE;
  } else {
    outCarrierE.free();
  }
  int32 id = 0;
  ebs_ByteArr body;
  // The callback fills the id and the body and returns the score that becomes the confidence.
  const float score = cueCallbackE(parentE, &id, &body);
  const vcv_SdkCue cue = createCue(id, body);
  outCarrierE.remove(epi_PRE_CUE);
  outCarrierE.set(epi_MAIN_VISUAL_CUE, cue);
  outCarrierE.set(epi_CONFIDENCE, ebs_FloatObj(score));
  outCarrierE.ready(true);
  --pendingCountE;
}

vcv_SdkCue vcv_ConverterPluginModule::createCue(int32 idA, const ebs_ByteArr& dataA) const {
  const int64 bodyBytes = dataA.size();
  // A compact header needs a body whose length is a whole number of words.
  if (compactHeaderE && bodyBytes % 4 != 0) {
    throw ert_Error(
        "%s:\nFor a compact header, the template body size "
        "(currently %i bytes) must be a "
        "multiple of 4 bytes.",
        "vcv_SdkCue vcv_ConverterPluginModule::createCue( int32 "
        "idA, const ebs_ByteArr& dataA ) "
        "const",
        dataA.size());
  }
  const int32 headerWords =
      compactHeaderE ? vcv_PLUGIN_COMPACT_HEADER_WORDS : vcv_PLUGIN_NORMAL_HEADER_WORDS;
  // The body is rounded up to whole words. Example: 10 body bytes add (10 + 3) / 4 = 3 words, and
  // the last 2 bytes stay zero from the memset.
  const int32 words = static_cast<int32>(headerWords + (bodyBytes + 3) / 4);
  ebs_IntArr arr;
  arr.size(words, false);
  std::memset(arr.arrPtr(), 0, static_cast<size_t>(words) * 4);
  uint32* word = reinterpret_cast<uint32*>(arr.arrPtr());
  // The first word holds the total size in bytes, header included.
  word[0] = static_cast<uint32>(words) * 4;
  if (compactHeaderE) {
    word[1] = static_cast<uint32>(idA);
  } else {
    word[1] = vcv_PLUGIN_NORMAL_HEADER_ID;
    word[2] = static_cast<uint32>(idA);
    word[3] = static_cast<uint32>(dataA.size());
  }
  if (bodyBytes > 0)
    std::memcpy(word + headerWords, dataA.arrPtr(), static_cast<size_t>(bodyBytes));
  // The value is computed over the array as it stands at this point and then stored in the last
  // header word.
  word[headerWords - 1] = checksumOffset(arr);
  vcv_SdkCue cue;
  cue.importArr(word, words);
  return cue;
}

uint32 vcv_ConverterPluginModule::checksumOffset(const ebs_IntArr& wordsA) {
  return ~evc_wordSum(reinterpret_cast<const uint32*>(wordsA.arrPtr()), wordsA.size());
}
