// Image input into the data carrier: camera planes, image feeders, pre-cues.
#include <cstring>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/epi/ClassRows.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/PreCue.h"

namespace {

// Each accessor names one row of eim_classIdArrG; set() creates slot objects from these rows, and
// pid().is() tests images against them.
const ebs_ClassId& byteImageRow() { return eim_classIdArrG[0x005]; }
const ebs_ClassId& rgbImageRow() { return eim_classIdArrG[0x013]; }
const ebs_ClassId& segmImageRow() { return eim_classIdArrG[0x015]; }
const ebs_ClassId& uvImageRow() { return eim_classIdArrG[0x01A]; }

// Signature text that opens every putImage error message. The tests compare whole messages against
// their own copy of it, so the two must change together.
const char kPutImage[] =
    "void epi_CommonDCR::putImage( int32 widthA, int32 heightA, const uint8* yBufferPtrA, int32 "
    "yPixelStrideA, int32 yRowStrideA, const uint8* uBufferPtrA, int32 uPixelStrideA, int32 "
    "uRowStrideA, const uint8* vBufferPtrA, int32 vPixelStrideA, int32 vRowStrideA, "
    "epi_ImageFormatType typeA )";

// One plane as the caller gives it.
struct Plane {
  const uint8* bufferE;
  int32 pixelStrideE;
  int32 rowStrideE;
  const char* nameE;  // "y", "u" or "v"

  // The byte of sample (x, y); offsets in 64 bits.
  uint8 at(int32 xA, int32 yA) const {
    // Row and column are widened to 64 bits before the multiply, so a large stride times a large
    // index does not overflow int32. For example, row 40000 at row stride 60000 is 2.4e9.
    return bufferE[static_cast<int64>(yA) * rowStrideE + static_cast<int64>(xA) * pixelStrideE];
  }
};

// Refuses a missing plane, a pixel stride below 1 and a row stride shorter
// than the bytes a row of widthA samples spans.
void checkPlane(const Plane& planeA, int32 widthA) {
  if (planeA.bufferE == nullptr) {
    throw ert_Error("%s:\n%sBufferPtrA == NULL", kPutImage, planeA.nameE);
  }
  if (planeA.pixelStrideE < 1) {
    throw ert_Error("%s:\n%sPixelStrideA = %i must be at least 1", kPutImage, planeA.nameE,
                    planeA.pixelStrideE);
  }
  // Bytes one row really touches: the last sample starts (width-1) pixel strides in and is one
  // byte long. Width 3 at pixel stride 2 spans 5 bytes, so row stride 4 is refused. Width 0 spans
  // 0, so any row stride of 0 or more passes.
  int64 span = widthA > 0 ? static_cast<int64>(widthA - 1) * planeA.pixelStrideE + 1 : 0;
  if (planeA.rowStrideE < span) {
    throw ert_Error("%s:\n%sRowStrideA = %i is shorter than a row of %lli bytes", kPutImage,
                    planeA.nameE, planeA.rowStrideE, static_cast<long long>(span));
  }
}

// Chrominance of the NV21 planes in the native range.
uint8 nativeU(uint8 uA) { return static_cast<uint8>(((55648 * uA + 53248) >> 16) + 19); }
// v uses the same fixed-point form as u but is steeper, so it is clamped to -128..127 around 128.
// Traced: 128 gives 128, 0 and 16 clamp to byte 0, and 240 and 255 clamp to byte 255.
uint8 nativeV(uint8 vA) {
  int32 v = (79075 * static_cast<int32>(vA) - 10088832) >> 16;
  return static_cast<uint8>(128 + (v < -128 ? -128 : (v > 127 ? 127 : v)));
}

// The slot refers to the image itself (replacing what it held).
void share(epi_CommonDCR& carrierA, uint32 dcrIdA, const eim_Image& imageA) {
  // ebs_ObjectPtr is built from a non-const image here, hence the cast. The slot then points at
  // the caller's object rather than a copy, which the feeder tests check by address.
  carrierA.set(dcrIdA).objectPtr(ebs_ObjectPtr(const_cast<eim_Image&>(imageA)));
}

// Shares the planes of a segmented image in the carrier.
void shareSegmented(const eim_SegmLCByteImage& imageA, epi_CommonDCR& carrierA) {
  // Both slots point at the planes held inside imageA, not at copies of them.
  share(carrierA, epi_MAIN_BYTE_IMAGE, imageA.yImage());
  share(carrierA, epi_MAIN_UV_IMAGE, imageA.uvImage());
}

}  // namespace

void epi_CommonDCR::putImage(int32 widthA, int32 heightA, const uint8* yBufferPtrA,
                             int32 yPixelStrideA, int32 yRowStrideA, const uint8* uBufferPtrA,
                             int32 uPixelStrideA, int32 uRowStrideA, const uint8* vBufferPtrA,
                             int32 vPixelStrideA, int32 vRowStrideA, epi_ImageFormatType typeA) {
  // Size is checked before any plane, so a negative width never reaches the span arithmetic in
  // checkPlane.
  if (widthA < 0 || heightA < 0) {
    throw ert_Error("%s:\nwidthA = %i or heightA = %i is negative", kPutImage, widthA, heightA);
  }
  const Plane y{yBufferPtrA, yPixelStrideA, yRowStrideA, "y"};
  checkPlane(y, widthA);

  // The luminance image is written before the format and the chroma planes are validated. When a
  // later check throws, the main byte image already has the new size and samples, and the UV slot
  // is left as it was.
  eim_ByteImage& gray = dynamic_cast<eim_ByteImage&>(set(epi_MAIN_BYTE_IMAGE, byteImageRow()));
  gray.size(widthA, heightA);
  uint8* out = gray.pixels();
  // With pixel stride 1 and no row padding, the plane is one contiguous block and is copied in one
  // call. The inner guard skips the copy for an empty image.
  if (yPixelStrideA == 1 && yRowStrideA == widthA) {
    if (widthA > 0 && heightA > 0) {
      memcpy(out, yBufferPtrA, static_cast<size_t>(widthA) * static_cast<size_t>(heightA));
    }
  } else {
    // Padded rows or interleaved samples are gathered one byte at a time through Plane::at into
    // the packed output.
    for (int32 row = 0; row < heightA; ++row) {
      for (int32 col = 0; col < widthA; ++col) *out++ = y.at(col, row);
    }
  }

  bool nv21 = false;
  bool subsampled = false;
  switch (typeA) {
    // Gray input needs no chroma. Any earlier UV image is dropped, and the u and v arguments are
    // never read, so they may be null.
    case epi_GRAY_BYTE:
      remove(epi_MAIN_UV_IMAGE);
      return;
    case epi_YUV_444_888_NATIVE:
      break;
    case epi_YUV_444_888_NV21:
      nv21 = true;
      break;
    case epi_YUV_420_888_NATIVE:
      subsampled = true;
      break;
    case epi_YUV_420_888_NV21:
      subsampled = nv21 = true;
      break;
    // Every other value, epi_RGB_BYTE included, is refused. The message is built with epi_name,
    // which throws its own error for a value outside the enum.
    default:
      throw ert_Error("%s:\nunhandled typeA value '%s'", kPutImage, epi_name(typeA));
  }
  const Plane u{uBufferPtrA, uPixelStrideA, uRowStrideA, "u"};
  const Plane v{vBufferPtrA, vPixelStrideA, vRowStrideA, "v"};
  // Null buffers are reported before the 4:2:0 size check, so a null plane is named even when the
  // size is also odd.
  if (uBufferPtrA == nullptr) throw ert_Error("%s:\nuBufferPtrA == NULL", kPutImage);
  if (vBufferPtrA == nullptr) throw ert_Error("%s:\nvBufferPtrA == NULL", kPutImage);
  // A 4:2:0 chroma sample covers 2 x 2 luminance pixels, so an odd width or height would leave the
  // last column or row without a whole sample.
  if (subsampled && (widthA % 2 != 0 || heightA % 2 != 0)) {
    throw ert_Error("%s:\nwidthA or heightA must be multiple of 2 for format YUV_420", kPutImage);
  }
  const int32 step = subsampled ? 2 : 1;
  // Chroma planes are checked at their own width. In 4:2:0, width 4 gives 2 samples, so pixel
  // stride 2 needs a row stride of at least 3.
  checkPlane(u, widthA / step);
  checkPlane(v, widthA / step);

  // The chroma image always has the full luminance size. Each source sample is replicated into a
  // step x step block.
  eim_UVByteImage& chroma = dynamic_cast<eim_UVByteImage&>(set(epi_MAIN_UV_IMAGE, uvImageRow()));
  chroma.size(widthA, heightA);
  ebs_UVByte* pixels = chroma.pixels();
  for (int32 row = 0; row < heightA / step; ++row) {
    for (int32 col = 0; col < widthA / step; ++col) {
      ebs_UVByte pair(u.at(col, row), v.at(col, row));
      // NV21 pairs are mapped into the native range before replication, and native pairs are
      // stored unchanged. Traced for u: 0 gives 19, 128 gives 128 and 255 gives 236, so u never
      // leaves the byte range.
      if (nv21) pair = ebs_UVByte(nativeU(pair.uE), nativeV(pair.vE));
      for (int32 dy = 0; dy < step; ++dy) {
        // Block origin is (col*step, row*step) in the packed output. For example, 4:2:0 sample (1,
        // 0) at width 4 fills pixels 2, 3, 6 and 7.
        ebs_UVByte* target = pixels + static_cast<int64>(row * step + dy) * widthA + col * step;
        for (int32 dx = 0; dx < step; ++dx) target[dx] = pair;
      }
    }
  }
}

bool epi_CommonDCR::convertPreCueIntoDetection() {
  // Without a pre-cue slot nothing changes and false is returned. A slot holding another class, or
  // nothing, is an error instead.
  if (!contains(epi_PRE_CUE)) return false;
  // The pre-cue is held through its own pointer because the slot set is freed before its images
  // and graph are read.
  ebs_ObjectPtr held(slotSetE->objectRef(static_cast<int32>(epi_PRE_CUE)).ptr());
  const evc_PreCue* preCue = held.null() ? nullptr : ebs_objectAs<evc_PreCue>(*held, preCueRow());
  if (preCue == nullptr) {
    throw ert_Error("%s:\ninvalid pre cue object '%s'",
                    "bool epi_CommonDCR::convertPreCueIntoDetection()",
                    held.null() ? "NULL" : held->pid().name());
  }
  // This drops every slot of the carrier, not just the pre-cue. A carrier copied earlier keeps the
  // old slot set, as the tests show.
  slotSetE.free();
  preCue->getByteImage(dynamic_cast<eim_ByteImage&>(set(epi_MAIN_BYTE_IMAGE, byteImageRow())));
  egp_SpatialGraph& graph =
      dynamic_cast<egp_SpatialGraph&>(set(epi_MAIN_SPATIAL_GRAPH, spatialGraphRow()));
  // After the main graph is filled, the toolkit slot is set from it. The tests find that slot a
  // separate object with the same node count.
  preCue->getGraph(graph);
  set(epi_TOOLKIT_GRAPH, graph);
  if (preCue->hasUVByteImage()) {
    preCue->getUVByteImage(dynamic_cast<eim_UVByteImage&>(set(epi_MAIN_UV_IMAGE, uvImageRow())));
  }
  // Only this conversion marks the carrier ready; storing the pre-cue does not.
  ready(true);
  return true;
}

// Each of the three slots is filled from the pre-cue when it has that part and removed otherwise,
// so no stale image or graph remains. The ready flag and the toolkit graph are left alone.
void epi_CommonDCR::setMainImageGraph(const evc_PreCue& preCueA) {
  if (preCueA.hasByteImage()) {
    preCueA.getByteImage(dynamic_cast<eim_ByteImage&>(set(epi_MAIN_BYTE_IMAGE, byteImageRow())));
  } else {
    remove(epi_MAIN_BYTE_IMAGE);
  }
  if (preCueA.hasUVByteImage()) {
    preCueA.getUVByteImage(dynamic_cast<eim_UVByteImage&>(set(epi_MAIN_UV_IMAGE, uvImageRow())));
  } else {
    remove(epi_MAIN_UV_IMAGE);
  }
  if (preCueA.hasGraph()) {
    preCueA.getGraph(
        dynamic_cast<egp_SpatialGraph&>(set(epi_MAIN_SPATIAL_GRAPH, spatialGraphRow())));
  } else {
    remove(epi_MAIN_SPATIAL_GRAPH);
  }
}

// A byte image is tested by exact class before the segmented test, and segmented images are found
// through ebs_objectAs. A colour image is first converted into a temporary segmented image, whose
// planes are then shared.
epi_CommonDCR& operator>>(const eim_ImagePtr& imagePtrA, epi_CommonDCR& commonDCRA) {
  const eim_Image* image = imagePtrA.ptr();
  if (image == nullptr) {
    throw ert_Error(
        "epi_CommonDCR& operator>>( const eim_ImagePtr& imagePtrA, epi_CommonDCR& commonDCRA ): "
        "cannot assign '%s' to data carrier",
        "NULL");
  }
  if (image->pid().is(byteImageRow())) {
    share(commonDCRA, epi_MAIN_BYTE_IMAGE, *image);
    // A plain byte image has no chroma, so an older UV image is dropped to keep the two slots
    // consistent.
    commonDCRA.remove(epi_MAIN_UV_IMAGE);
  } else if (const eim_SegmLCByteImage* segmented =
                 ebs_objectAs<eim_SegmLCByteImage>(*image, segmImageRow())) {
    shareSegmented(*segmented, commonDCRA);
  } else if (image->pid().is(rgbImageRow())) {
    shareSegmented(eim_SegmLCByteImage(*image), commonDCRA);
  } else {
    throw ert_Error(
        "epi_CommonDCR& operator>>( const eim_ImagePtr& imagePtrA, epi_CommonDCR& commonDCRA ): "
        "cannot assign '%s' to data carrier",
        image->pid().name());
  }
  // These calls make sure a tag object and an id object exist. In the tests an id already stored
  // survives, and a missing tag reads as an empty string.
  commonDCRA.set(epi_IMAGE_TAG, stringObjRow());
  commonDCRA.set(epi_IMAGE_ID, intObjRow());
  // Feeding an image marks the carrier ready, which putImage does not do.
  commonDCRA.ready(true);
  return commonDCRA;
}

// Byte and segmented images are copied into a new image of their own class, and colour images into
// a segmented one. The copy is then fed by pointer, so the carrier never refers to imageA itself.
epi_CommonDCR& operator>>(const eim_Image& imageA, epi_CommonDCR& commonDCRA) {
  const ebs_ClassId& source = imageA.pid();
  const ebs_ClassId* target = nullptr;
  if (source.is(byteImageRow()) || source.is(segmImageRow())) {
    target = &source;
  } else if (source.is(rgbImageRow())) {
    target = &segmImageRow();
  } else {
    throw ert_Error(
        "epi_CommonDCR& operator>>( const eim_Image& imageA, epi_CommonDCR& commonDCRA ): "
        "unhandled image type '%s'",
        source.name());
  }
  eim_ImagePtr copy;
  // The new image is created with the target class and then assigned from imageA. That assignment
  // turns a colour source into the segmented form.
  copy.create(*target);
  *copy = imageA;
  return copy >> commonDCRA;
}

epi_CommonDCR& operator>>(const char* fileA, epi_CommonDCR& commonDCRA) {
  static const char kFunction[] = "operator>>( const char* fileA, epi_CommonDCR& commonDCRA )";
  if (fileA == nullptr) throw ert_Error("%s: fileA == NULL", kFunction);
  // The object is read from the file. A missing object or any class that is not an image is
  // refused before the cast.
  ebs_ObjectFRef file(fileA);
  ebs_ObjectPtr loaded(file.ptr());
  if (loaded.null() || !loaded->pid().is(imageRow())) {
    throw ert_Error("%sfile represents an unhandled object '%s'", kFunction,
                    loaded.null() ? "NULL" : loaded->pid().name());
  }
  eim_ImagePtr image;
  image.ptr(dynamic_cast<eim_Image*>(loaded.ptr()));
  return image >> commonDCRA;
}

epi_CommonDCR& operator>>(const evc_PreCue& preCueA, epi_CommonDCR& commonDCRA) {
  // A pre-cue may only wait in a carrier that has no main image. The tests show the stored object
  // is a copy that keeps the derived class, and the carrier is not marked ready.
  if (commonDCRA.contains(epi_MAIN_BYTE_IMAGE)) {
    throw ert_Error(
        "%s:\nRegular image and pre-cue conflict.\nA pre cue can only be externally assigned when "
        "data carrier contains no image.",
        "epi_CommonDCR& operator>>( const evc_PreCue& preCueA, epi_CommonDCR& commonDCRA )");
  }
  commonDCRA.set(epi_PRE_CUE, preCueA);
  return commonDCRA;
}

epi_CommonDCR& epi_setMainByteImage(epi_CommonDCR& commonDCRA, const eim_Image& imageA) {
  eim_ImagePtr gray;
  // Any image is assigned into a new byte image and fed by pointer, which also removes the UV
  // slot. A colour source therefore leaves only luminance.
  gray.create(byteImageRow());
  *gray = imageA;
  return gray >> commonDCRA;
}

epi_CommonDCR& epi_setMainByteImage(epi_CommonDCR& commonDCRA, const eim_ImagePtr& imagePtrA) {
  // A byte image is shared as it is; any other class goes through the copying overload.
  if (!imagePtrA.null() && imagePtrA->pid().is(byteImageRow())) return imagePtrA >> commonDCRA;
  if (imagePtrA.null()) {
    throw ert_Error(
        "epi_CommonDCR& epi_setMainByteImage( epi_CommonDCR& commonDCRA, const eim_ImagePtr& "
        "imagePtrA ): imagePtrA is NULL");
  }
  return epi_setMainByteImage(commonDCRA, *imagePtrA);
}
