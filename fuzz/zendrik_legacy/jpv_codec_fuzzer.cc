// Feeds bytes to the decoders of the Jpv codec and the pre-cue module and to
// the readers of their records. The first byte chooses the road; the rest is
// its input:
//   0 Huffman stream, 1 run-length stream, 2 raw Jpv stream, 3 Jpv grey
//   form, 4 Jpv chroma form, 5 graph byte form: decoded, and what decodes
//   must code and decode again to the same result;
//   6 pre-image, 7 pre-cue (records, text or binary): read, then asked for
//   their planes and graph;
//   8 pre-image creator, 9 pre-cue creator (records): read, then run on a
//   small colour picture and a face graph.
// Every failure must be an ert_Error.
//
// Seeds: fuzz/seeds/jpv_codec_fuzzer/ (streams and records written by the
// kit's own coders and writers, each behind its road byte).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "legacy_fuzz_support.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/vpi/Codec.h"
#include "vision/zendrik_legacy/vpi/Jpv.h"
#include "vision/zendrik_legacy/vpi/PreImage.h"
#include "vision/zendrik_legacy/vpt/ClassRegistry.h"
#include "vision/zendrik_legacy/vpt/GraphCodec.h"
#include "vision/zendrik_legacy/vpt/JpvPreCue.h"

namespace {

template <class F>
void tolerate(F functionA) {
  try {
    functionA();
  } catch (const ert_Error&) {
  }
}

[[noreturn]] void fail(const char* whatA) {
  fprintf(stderr, "%s\n", whatA);
  abort();
}

// A 24 x 20 colour picture and a face graph in it with nodes 0, 1, 9, 12
// and 13 (the ids a reference graph of the seeds holds).
const eim_SegmLCByteImage& picture() {
  static const eim_SegmLCByteImage image = [] {
    eim_ByteImage grey(24, 20, false);
    eim_UVByteImage chroma(24, 20, false);
    for (int32 i = 0; i < grey.size(); ++i) {
      grey.pixels()[i] = static_cast<uint8>(i * 7);
      chroma.pixels()[i] = ebs_UVByte(static_cast<uint8>(i), static_cast<uint8>(255 - i));
    }
    return eim_SegmLCByteImage(grey, chroma);
  }();
  return image;
}

const egp_SpatialGraph& face() {
  static const egp_SpatialGraph graph = [] {
    const float nodes[5][4] = {
        {0, 8, 8, 0}, {1, 16, 8, 0}, {9, 12, 11, -3}, {12, 9, 15, 0}, {13, 15, 15, 0}};
    egp_SpatialGraph result;
    for (int32 i = 0; i < 5; ++i) {
      result.addNode();
      result.id(i, static_cast<int32>(nodes[i][0]));
      result.position(i, ets_Float3DVec(nodes[i][1], nodes[i][2], nodes[i][3]));
    }
    return result;
  }();
  return graph;
}

ebs_ByteArr bytesOf(const uint8_t* dataA, size_t sizeA) {
  ebs_ByteArr arr(static_cast<int32>(sizeA));
  for (size_t i = 0; i < sizeA; ++i) arr[static_cast<int32>(i)] = dataA[i];
  return arr;
}

// The object of class T the bytes hold; false when they do not read.
template <class T>
bool readRecord(const uint8_t* dataA, size_t sizeA, T& objectA) {
  try {
    esm_InMemStream in(sizeA > 0 ? dataA : reinterpret_cast<const uint8_t*>(""),
                       static_cast<int64>(sizeA), esm_IO_AUTO);
    objectA.read(in);
  } catch (const ert_Error&) {
    return false;
  }
  return true;
}

void askPlanes(const evc_PreCue* cueA, const eim_PreImage& preImageA) {
  eim_ByteImage grey;
  eim_UVByteImage chroma;
  tolerate([&] { preImageA.getByteImage(grey); });
  if (preImageA.hasUVByteImage()) tolerate([&] { preImageA.getUVByteImage(chroma); });
  egp_SpatialGraph graph;
  if (cueA != nullptr) tolerate([&] { cueA->getGraph(graph); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzStartOnce(&vpt_init);
  if (size == 0 || size > (1u << 20)) return 0;
  const uint8_t road = data[0] % 10;
  ++data;
  --size;
  const ebs_ByteArr input = bytesOf(data, size);
  const vpi_Jpv jpv;
  switch (road) {
    case 0:
    case 1: {
      auto decode =
          road == 0 ? static_cast<void (*)(const ebs_ByteArr&, ebs_ByteArr&)>(&vpi_huffmanDecode)
                    : static_cast<void (*)(const ebs_ByteArr&, ebs_ByteArr&)>(&vpi_rlDecode);
      auto encode =
          road == 0 ? static_cast<void (*)(const ebs_ByteArr&, ebs_ByteArr&)>(&vpi_huffmanEncode)
                    : static_cast<void (*)(const ebs_ByteArr&, ebs_ByteArr&)>(&vpi_rlEncode);
      ebs_ByteArr out;
      try {
        decode(input, out);
      } catch (const ert_Error&) {
        return 0;
      }
      // One-value Huffman streams stand for up to 16 MB: check the smaller.
      if (out.size() > (1 << 20)) return 0;
      ebs_ByteArr coded;
      ebs_ByteArr back;
      encode(out, coded);
      decode(coded, back);
      if (!(back == out)) fail("decoded data does not code back");
      return 0;
    }
    case 2:
    case 3: {
      eim_ByteImage image;
      try {
        if (road == 2) {
          jpv.rawDecode(input, image);
        } else {
          jpv.decode(input, image);
        }
      } catch (const ert_Error&) {
        return 0;
      }
      ebs_ByteArr coded;
      eim_ByteImage back;
      jpv.encode(image, coded);
      jpv.decode(coded, back);
      if (back.width() != image.width() || back.height() != image.height()) {
        fail("a decoded image does not code back to its size");
      }
      return 0;
    }
    case 4: {
      eim_UVByteImage image;
      try {
        jpv.decode(input, image);
      } catch (const ert_Error&) {
        return 0;
      }
      ebs_ByteArr coded;
      eim_UVByteImage back;
      jpv.encode(image, coded);
      jpv.decode(coded, back);
      if (back.width() != image.width() || back.height() != image.height()) {
        fail("a decoded chroma image does not code back to its size");
      }
      return 0;
    }
    case 5: {
      egp_SpatialGraph graph;
      try {
        graph = vpt_graphDecode(input);
      } catch (const ert_Error&) {
        return 0;
      }
      // A decoded graph codes to itself, but for values of 2^31 (a 32-bit
      // value rounded to float), which are refused.
      ebs_ByteArr coded;
      try {
        vpt_graphEncode(graph, coded);
      } catch (const ert_Error&) {
        return 0;
      }
      if (!(vpt_graphDecode(coded) == graph)) fail("a decoded graph changes");
      return 0;
    }
    case 6: {
      vpi_JpvPreImage preImage;
      if (readRecord(data, size, preImage)) askPlanes(nullptr, preImage);
      return 0;
    }
    case 7: {
      vpt_JpvPreCue preCue;
      if (readRecord(data, size, preCue)) askPlanes(&preCue, preCue);
      return 0;
    }
    case 8: {
      vpi_JpvPreImageCreator creator;
      if (!readRecord(data, size, creator)) return 0;
      vpi_JpvPreImage preImage;
      tolerate([&] { creator.createPreImage(picture(), preImage); });
      return 0;
    }
    default: {
      vpt_JpvPreCueCreator creator;
      if (!readRecord(data, size, creator)) return 0;
      // Crops are warped pixel by pixel: keep them small.
      if (!(std::fabs(creator.refWidthE) <= 256 && std::fabs(creator.refHeightE) <= 256 &&
            std::fabs(creator.uvScaleE) <= 4)) {
        return 0;
      }
      vpt_JpvPreCue preCue;
      tolerate([&] { creator.createPreCue(picture(), face(), 1, preCue); });
      return 0;
    }
  }
}
