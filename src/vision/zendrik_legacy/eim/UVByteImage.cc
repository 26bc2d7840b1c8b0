/*
 * Implements the chrominance image's assignment, comparison, filling, section copies, mirroring
 * and stream record on top of the eim_PixelImage storage of (u, v) pairs. Every assignment path
 * ends in the eim_Image overload, which takes only a source whose type code is the UV byte image
 * and then copies its pixels. Section copies take only a source whose class id matches
 * uvImageRow() and paste it through a window clipped to this image. The record writes the
 * eim_Image part, a version, the size and then the pairs as text rows or as a raw block, and read
 * takes the same steps in the same order, so the two must change together.
 */
#include "vision/zendrik_legacy/eim/UVByteImage.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/PreImage.h"

// The binary record writes and reads the pixel array as one block of two bytes per pair, so the
// pair type must have no padding.
static_assert(sizeof(ebs_UVByte) == 2, "pairs are stored as two bytes");

namespace {

// Version 100 is written by write and checked by read under this class id.
constexpr int32 kUVByteImageVersion = 100;

// The class id of this image, entry 0x1A of eim_classIdArrG; both pid() and the source check of
// the section copy use it.
const ebs_ClassId& uvImageRow() { return eim_classIdArrG[0x1A]; }

}  // namespace

// The base copy builds the storage first, then the eim_Image assignment copies the type-checked
// header and pixels again.
eim_UVByteImage::eim_UVByteImage(const eim_UVByteImage& imageA)
    : ert_RefCounter(), eim_PixelImage<ebs_UVByte, eim_UV_BYTE_IMAGE>(imageA) {
  *this = static_cast<const eim_Image&>(imageA);
}

eim_UVByteImage::eim_UVByteImage(const eim_Image& imageA) { *this = imageA; }

eim_UVByteImage::eim_UVByteImage(const ebs_Object& objectA) { *this = objectA; }

// size allocates the pairs without setting them; init fills them.
eim_UVByteImage::eim_UVByteImage(int32 widthA, int32 heightA, bool shrinkA) {
  size(widthA, heightA);
  shrink(shrinkA);
}

// Routes through the eim_Image overload, so the type check and the pixel copy live in one place.
eim_UVByteImage& eim_UVByteImage::operator=(const eim_UVByteImage& imageA) {
  *this = static_cast<const eim_Image&>(imageA);
  return *this;
}

eim_Image& eim_UVByteImage::operator=(const eim_Image& imageA) {
  // Self-assignment returns early; copyPixels from its own storage would otherwise be asked to
  // copy onto itself.
  if (this == &imageA) return *this;
  // The eim_Image part is assigned before the type is checked, so when the source type is refused
  // the exception leaves that part already changed while the pixels stay as they were.
  eim_Image::operator=(imageA);
  const eim_TmplImage<ebs_UVByte>* source =
      imageA.imageType() == eim_UV_BYTE_IMAGE ? eim_storageOf<ebs_UVByte>(imageA) : nullptr;
  if (source == nullptr) {
    // The type name is made before the throw so the message can name the refused type.
    ebs_String name = ebs_string(imageA.imageType());
    throw ert_Error(
        "eim_Image& eim_UVByteImage::operator=( const eim_Image& imageA ): attempt to copy an "
        "unhandled type \"%s\"",
        name.cStr());
  }
  copyPixels(*source);
  return *this;
}

ebs_Object& eim_UVByteImage::operator=(const ebs_Object& objectA) {
  // eim_assignObject receives the pre-image accessor, so a pre-image yields its chrominance plane;
  // the two texts name this function and this class in its errors.
  return eim_assignObject(*this, objectA, &eim_PreImage::getUVByteImage,
                          "ebs_Object& eim_UVByteImage::operator=( const ebs_Object& objectA )",
                          "eim_UVByteImage");
}

// Compares the pixel storage only; the eim_Image overload goes through sameImage instead.
bool eim_UVByteImage::operator==(const eim_UVByteImage& imageA) const { return samePixels(imageA); }

bool eim_UVByteImage::operator==(const eim_Image& imageA) const {
  return sameImage(imageA);
}

const ebs_ClassId& eim_UVByteImage::pid() const { return uvImageRow(); }

eim_UVByteImage& eim_UVByteImage::init(const ebs_UVByte& valueA) {
  fill(valueA);
  return *this;
}

// ---------------------------------------------------------------------------
// Section copies

eim_Image& eim_UVByteImage::copy(const eim_Image& imageA, const ets_IntRect& sectionA) {
  const char* function =
      "void eim_UVByteImage::copy( const eim_Image& imageA, const ets_IntRect& sectionA )";
  // The check comes before size(w, h), because resizing this image would destroy the source if the
  // two were the same.
  if (&imageA == this) throw ert_Error("%s:\n: destination and source is the same image", function);
  int32 w = 0;
  int32 h = 0;
  // w and h are the section's extents; an invalid section is reported under this function's name.
  eim_sectionSize(sectionA, function, w, h);
  size(w, h);
  // The resized image takes the section at its origin.
  return copy(0, 0, imageA, sectionA);
}

eim_Image& eim_UVByteImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA) {
  return copy(posA.xE, posA.yE, imageA);
}

eim_Image& eim_UVByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA,
                                 const ets_IntRect& sectionA) {
  const char* function =
      "void eim_UVByteImage::copy( int32 xA, int32 yA, const eim_Image& imageA, const "
      "ets_IntRect& sectionA )";
  // A source with no pixels copies nothing and returns even before the same-image check.
  if (imageA.size() == 0) return *this;
  if (&imageA == this) throw ert_Error("%s:\ndestination and source is the same image", function);
  // The window is the part of the section at (xA, yA) that falls inside this image; an empty
  // window only warns and leaves the pixels unchanged.
  const eim_PasteWindow window = eim_pasteWindow(xA, yA, sectionA, width(), height());
  if (window.empty()) {
    ert_warning("%s:\nno section shared by destination and source rectangle", function);
    return *this;
  }
  const eim_TmplImage<ebs_UVByte>* source =
      imageA.pid().is(uvImageRow()) ? eim_storageOf<ebs_UVByte>(imageA) : nullptr;
  if (source == nullptr) {
    throw ert_Error("%s:\n: source image (%s) not handled", function, imageA.pid().name());
  }
  // The identity lambda copies the pairs unchanged from the source, with its full width and
  // height, into this image's pixels.
  eim_pasteSection(pixels(), width(), window, source->arrPtr(), source->widthE, source->heightE,
                   [](const ebs_UVByte& vA) { return vA; });
  return *this;
}

eim_Image& eim_UVByteImage::copy(int32 xA, int32 yA, const eim_Image& imageA) {
  // The whole source, its bounding box, goes to (xA, yA).
  return copy(xA, yA, imageA, imageA.boundingBox());
}

eim_Image& eim_UVByteImage::copy(const ets_Int2DVec& posA, const eim_Image& imageA,
                                 const ets_IntRect& sectionA) {
  return copy(posA.xE, posA.yE, imageA, sectionA);
}

eim_Image& eim_UVByteImage::mirrorX() {
  mirrorRows();
  return *this;
}

eim_Image& eim_UVByteImage::mirrorY() {
  mirrorColumns();
  return *this;
}

// ---------------------------------------------------------------------------
// Record

esm_OutStream& eim_UVByteImage::write(esm_OutStream& outA) const {
  eim_Image::write(outA);
  // The version follows the eim_Image part, and read checks it at the same point.
  ebs_version(outA, pid(), kUVByteImageVersion, false);
  eim_writeSize(outA, width(), height());
  // Text streams write one line of pairs per row; binary streams write the pairs as one raw block.
  if (outA.ascii()) {
    eim_writeRows(outA, pixels(), width(), height(), true,
                  [](esm_OutStream& sA, const ebs_UVByte& vA) { vA.write(sA); });
  } else {
    eim_writePixels(outA, pixels(), size(),
                    "esm_OutStream& eim_UVByteImage::write( esm_OutStream& outA ) const");
  }
  return outA;
}

esm_InStream& eim_UVByteImage::read(esm_InStream& inA) {
  const char* function = "esm_InStream& eim_UVByteImage::read( esm_InStream& inA )";
  eim_Image::read(inA);
  ebs_version(inA, pid(), kUVByteImageVersion, false);
  // The second argument is the least number of bytes each pixel takes in the stream (two in
  // binary), so a size the remaining data cannot hold is refused before the pixels are allocated.
  eim_readSize(inA, *this, inA.ascii() ? 1 : 2, function);
  if (inA.ascii()) {
    eim_readRows(inA, pixels(), width(), height(), true,
                 [](esm_InStream& sA, ebs_UVByte& vA) { vA.read(sA); });
  } else {
    eim_readPixels(inA, pixels(), size(), function);
  }
  return inA;
}
