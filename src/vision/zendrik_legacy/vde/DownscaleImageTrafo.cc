/*
 * Shrinks a gray byte image or an RGB byte image by an integer factor, each output pixel being the
 * rounded mean of a factor x factor block, taken over the configured region or the whole image,
 * and moves a spatial graph into the shrunken frame. process checks the factor and the formats,
 * settles the section, copies the source when it is also the output, resizes the output, hands the
 * byte rows to downscaleBlocks and then adjusts the graph. Region and factor form a versioned
 * record whose reading refuses factors below 1.
 */
#include "vision/zendrik_legacy/vde/DownscaleImageTrafo.h"

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"

namespace {

// Class id reported by pid() and passed to ebs_assignAs.
const ebs_ClassId& downscaleRow() { return vde_classIdArrG[0x016]; }
// The two image classes handled; input and output must both be of the same one.
const ebs_ClassId& downscaleByteRow() { return eim_classIdArrG[0x005]; }
const ebs_ClassId& downscaleRgbRow() { return eim_classIdArrG[0x013]; }

constexpr int32 kDownscaleVersion = 100;

const char kDownscaleProcess[] =
    "void vde_DownscaleImageTrafo::process( const eim_Image& inImageA, const egp_SpatialGraph& "
    "inGraphA, eim_Image& outImageA, egp_SpatialGraph& outGraphA ) const";

// Colour pixels are read as three interleaved bytes, so a row spans width * 3 bytes.
static_assert(sizeof(ebs_RGBByte) == 3, "colour pixels are three bytes");

// Block means of channelsA interleaved byte channels: outA (widthA x
// heightA blocks) from the source rows of strideA bytes starting at sourceA.
void downscaleBlocks(const uint8* sourceA, int64 strideA, int32 channelsA, int32 factorA,
                     uint8* outA, int32 widthA, int32 heightA) {
  // Output bytes per row; only widthA * factorA source pixels of each row and heightA * factorA
  // rows are read, so a partial block at the right or bottom edge is dropped.
  const int64 rowBytes = static_cast<int64>(widthA) * channelsA;
  if (factorA == 1) {
    for (int32 j = 0; j < heightA; ++j) {
      std::copy(sourceA + j * strideA, sourceA + j * strideA + rowBytes, outA + j * rowBytes);
    }
    return;
  }
  if (factorA == 2) {
    for (int32 j = 0; j < heightA; ++j) {
      const uint8* upper = sourceA + 2 * j * strideA;
      const uint8* lower = upper + strideA;
      for (int64 i = 0; i < rowBytes; ++i) {
        // Output byte i belongs to pixel i / channels, channel i % channels, and its block starts
        // at source pixel 2 * (i / channels): with 3 channels, i = 4 reads bytes 7 and 10 of both
        // rows.
        const int64 k = (i / channelsA) * 2 * channelsA + i % channelsA;
        outA[j * rowBytes + i] =
            static_cast<uint8>((upper[k] + upper[k + channelsA] + lower[k] + lower[k + channelsA] + 2) >> 2);
      }
    }
    return;
  }
  // Larger factors sum each block over all its rows in int64, so the sums cannot overflow, and
  // then scale by 1 / factor squared.
  const float share = static_cast<float>(1.0 / (static_cast<double>(factorA) * factorA));
  std::vector<int64> sums(static_cast<size_t>(rowBytes), 0);
  const int64 usedBytes = rowBytes * factorA;
  for (int32 j = 0; j < heightA; ++j) {
    for (int32 r = 0; r < factorA; ++r) {
      const uint8* row = sourceA + (static_cast<int64>(j) * factorA + r) * strideA;
      for (int64 k = 0; k < usedBytes; ++k) {
        // Source byte k adds to output pixel (k / channels) / factor in the same channel: for gray
        // with factor 3, bytes 0 to 2 feed output 0.
        sums[static_cast<size_t>((k / channelsA) / factorA * channelsA + k % channelsA)] += row[k];
      }
    }
    for (int64 i = 0; i < rowBytes; ++i) {
      // rint rounds to nearest: a 3 x 3 block summing to 100 gives 100 / 9, about 11.1, so 11.
      // Each sum is cleared for the next output row.
      outA[j * rowBytes + i] = static_cast<uint8>(std::rint(static_cast<float>(sums[i]) * share));
      sums[static_cast<size_t>(i)] = 0;
    }
  }
}

}  // namespace

// Copies region and factor; the base parts are constructed afresh rather than copied.
vde_DownscaleImageTrafo::vde_DownscaleImageTrafo(const vde_DownscaleImageTrafo& trafoA)
    : ert_RefCounter(), vde_ImageTrafo(), regionE(trafoA.regionE), factorE(trafoA.factorE) {}

// Starts from factor 1 before taking the values of objectA.
vde_DownscaleImageTrafo::vde_DownscaleImageTrafo(const ebs_Object& objectA) : factorE(1) {
  *this = objectA;
}

ebs_Object& vde_DownscaleImageTrafo::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vde_DownscaleImageTrafo>(
      *this, objectA, downscaleRow(),
      "ebs_Object& vde_DownscaleImageTrafo::operator=( const ebs_Object& objectA ) ");
}

vde_ImageTrafo& vde_DownscaleImageTrafo::operator=(const vde_ImageTrafo& trafoA) {
  operator=(static_cast<const ebs_Object&>(trafoA));
  return *this;
}

// Region and factor are the whole of the copied state.
vde_DownscaleImageTrafo& vde_DownscaleImageTrafo::operator=(const vde_DownscaleImageTrafo& trafoA) {
  regionE = trafoA.regionE;
  factorE = trafoA.factorE;
  return *this;
}

const ebs_ClassId& vde_DownscaleImageTrafo::pid() const { return downscaleRow(); }

esm_OutStream& vde_DownscaleImageTrafo::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kDownscaleVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "region = ", regionE);
  ebs_writeField(outA, "factor = ", factorE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vde_DownscaleImageTrafo::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kDownscaleVersion, true);
  // A key left out keeps the field's value.
  ets_IntRect region = regionE;
  int32 factor = factorE;
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "region", region);
      ebs_readBlockField(inA, "factor", factor);
    });
  } else {
    region.read(inA);
    inA.read(factor);
  }
  // Checked before either field changes, so a refused record leaves region and factor as they
  // were.
  if (factor < 1) {
    throw ert_Error("%s:\nfactor %i is below 1",
                    "esm_InStream& vde_DownscaleImageTrafo::read( esm_InStream& inA )", factor);
  }
  regionE = region;
  factorE = factor;
  return inA;
}

bool vde_DownscaleImageTrafo::supports(const ebs_ClassId& inClassA, const ebs_ClassId& outClassA,
                                       bool) const {
  // The trailing flag is ignored; only gray to gray and colour to colour pass, the same pairs
  // process accepts.
  return (inClassA.is(downscaleByteRow()) && outClassA.is(downscaleByteRow())) ||
         (inClassA.is(downscaleRgbRow()) && outClassA.is(downscaleRgbRow()));
}

void vde_DownscaleImageTrafo::process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
                                      eim_Image& outImageA) const {
  // The graph result goes into a local graph and is dropped.
  egp_SpatialGraph scratch;
  process(inImageA, inGraphA, outImageA, scratch);
}

void vde_DownscaleImageTrafo::process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
                                      eim_Image& outImageA, egp_SpatialGraph& outGraphA) const {
  // The factor guards the divisions and block sizes below; a bad value is refused before the
  // output is touched.
  if (factorE < 1) {
    throw ert_Error("%s:\nfactorE (%i) must be larger 0", kDownscaleProcess, factorE);
  }
  const bool gray =
      inImageA.pid().is(downscaleByteRow()) && outImageA.pid().is(downscaleByteRow());
  const bool colour =
      inImageA.pid().is(downscaleRgbRow()) && outImageA.pid().is(downscaleRgbRow());
  if (!gray && !colour) {
    throw ert_Error("%s:\ncannot handle image formats (%s) --> (%s)", kDownscaleProcess,
                    inImageA.pid().name(), outImageA.pid().name());
  }
  // The region applies only with positive area: a region from (10, 10) to (10, 50) has area 0, so
  // the whole image is used; otherwise the region is clipped to the image.
  ets_IntRect section(0, 0, inImageA.width(), inImageA.height());
  const int64 regionArea = (static_cast<int64>(regionE.vecMaxE.xE) - regionE.vecMinE.xE) *
                           (static_cast<int64>(regionE.vecMaxE.yE) - regionE.vecMinE.yE);
  if (regionArea > 0) section = regionE.intersection(section);
  // Integer division drops partial blocks: a 101-pixel-wide section with factor 2 gives 50.
  const int32 width = (section.vecMaxE.xE - section.vecMinE.xE) / factorE;
  const int32 height = (section.vecMaxE.yE - section.vecMinE.yE) / factorE;
  const int32 channels = gray ? 1 : 3;

  // The output may be the input: the source pixels are read from a copy then.
  std::vector<uint8> copied;
  const uint8* pixels = gray ? dynamic_cast<const eim_ByteImage&>(inImageA).pixels()
                             : reinterpret_cast<const uint8*>(
                                   dynamic_cast<const eim_RGBByteImage&>(inImageA).pixels());
  // The stride is a full input row, since the section's rows lie within complete image rows.
  const int64 stride = static_cast<int64>(inImageA.width()) * channels;
  // The copy is taken before outImageA.size() resizes what may be the same pixel storage.
  if (&inImageA == &outImageA) {
    copied.assign(pixels, pixels + stride * inImageA.height());
    pixels = copied.data();
  }
  outImageA.size(width, height);
  // An empty result still resizes the output but reads no pixels.
  if (width > 0 && height > 0) {
    uint8* out = gray ? dynamic_cast<eim_ByteImage&>(outImageA).pixels()
                      : reinterpret_cast<uint8*>(dynamic_cast<eim_RGBByteImage&>(outImageA).pixels());
    // The start pointer is the section's upper-left pixel within the full input rows.
    downscaleBlocks(pixels + static_cast<int64>(section.vecMinE.yE) * stride +
                        static_cast<int64>(section.vecMinE.xE) * channels,
                    stride, channels, factorE, out, width, height);
  }

  // Graph coordinates move by minus the section corner and are then scaled by 1 / factor: with
  // corner (10, 20) and factor 2, a node at (30, 40) is at (20, 20) before the scaling by 0.5.
  outGraphA = inGraphA;
  outGraphA.moveXY(ets_Float2DVec(static_cast<float>(-section.vecMinE.xE),
                                  static_cast<float>(-section.vecMinE.yE)),
                   ebs_BitField(vde_ALL_BITS));
  outGraphA.scale(static_cast<float>(1.0 / factorE), ets_Float3DVec(0, 0, 0),
                  ebs_BitField(vde_ALL_BITS));
}
