/*
 * Holds a stereo pair as two images that are created only when first needed and share one sub
 * type, and presents the pair to the library as a single image. Every access goes through side(),
 * which creates a missing image of the sub type, so even const calls may fill the mutable
 * pointers. Queries such as width and size read the left image. Resizing, shrinking, arithmetic
 * and painting act on both images. A record holds the base object, a version, then the left and
 * the right image records, and read checks that the two images match in type and size.
 */
#include "vision/zendrik_legacy/eim/StereoImage.h"

#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"

namespace {

constexpr int32 kStereoVersion = 100;

const ebs_ClassId& stereoRow() { return eim_classIdArrG[0x17]; }

// Tests the eim_STEREO_IMAGE bit, so 512, 513 and 1537 all count as stereo codes, not 512 alone.
bool isStereoCode(int32 typeA) { return (typeA & eim_STEREO_IMAGE) != 0; }

// Loads one image of a pair; a pair inside a pair is refused before its
// record is read.
void loadSide(esm_InStream& inA, eim_ImagePtr& ptrA) {
  ebs_ClassId classId;
  // The class id is only peeked, so when the image is not a pair, load still finds its record from
  // the start.
  classId.peek(inA);
  if (classId.is(stereoRow())) {
    throw ert_Error(
        "esm_InStream& eim_StereoImage::read( esm_InStream& inA ): a stereo image cannot hold "
        "stereo images");
  }
  ptrA.load(inA);
}

}  // namespace

eim_StereoImage::eim_StereoImage() : subTypeE(eim_BYTE_IMAGE) {}

// Codes strictly between eim_STEREO_IMAGE and eim_IMAGE_SEQUENCE lose the stereo offset: 513 gives
// 1, 518 gives 6 and 769 gives 257. Plain 512 gives the byte sub type, and any other code, such as
// 6, is kept as it is.
eim_StereoImage::eim_StereoImage(eim_ImageType typeA) : eim_StereoImage() {
  const int32 type = typeA;
  if (type == eim_STEREO_IMAGE) {
    subTypeE = eim_BYTE_IMAGE;
  } else if (type > eim_STEREO_IMAGE && type < eim_IMAGE_SEQUENCE) {
    subTypeE = static_cast<eim_ImageType>(type - eim_STEREO_IMAGE);
  } else {
    subTypeE = typeA;
  }
}

// Goes through the ebs_Object assignment, so the copy takes on the source's sub type instead of
// converting the images to the default byte type.
eim_StereoImage::eim_StereoImage(const eim_StereoImage& stereoA) : eim_StereoImage() {
  *this = static_cast<const ebs_Object&>(stereoA);
}

eim_StereoImage::eim_StereoImage(const ebs_Object& objectA) : eim_StereoImage() {
  *this = objectA;
}

ebs_Object& eim_StereoImage::operator=(const ebs_Object& objectA) {
  // A converting assignment would turn a clone of a colour pair grey.
  if (const eim_StereoImage* stereo = ebs_objectAs<eim_StereoImage>(objectA, stereoRow())) {
    // imageSubType frees both images when the sub type differs, and the pair assignment below
    // recreates them at the new type. The step is skipped on self-assignment so the pair's own
    // images are not freed.
    if (stereo != this) imageSubType(stereo->subTypeE);
    return *this = *stereo;
  }
  return eim_Image::operator=(objectA);
}

eim_StereoImage& eim_StereoImage::operator=(const eim_StereoImage& stereoA) {
  if (&stereoA == this) return *this;
  // The base part is copied first. Then side() creates any missing image of this pair's sub type,
  // and image assignment converts the other side into it, so a gray pair assigned to a colour pair
  // stays colour.
  ebs_Object::operator=(stereoA);
  side(leftE) = *stereoA.leftImagePtr();
  side(rightE) = *stereoA.rightImagePtr();
  return *this;
}

eim_Image& eim_StereoImage::operator=(const eim_Image& imageA) {
  // The group check comes before the cast. Anything that is not an eim_StereoImage of the stereo
  // group falls through to the error.
  if (imageA.imageGrpType() == eim_STEREO_IMAGE) {
    if (const eim_StereoImage* stereo = dynamic_cast<const eim_StereoImage*>(&imageA)) {
      return *this = *stereo;
    }
  }
  throw ert_Error("operator=( const eim_Image& ) cannot copy image of type '%s'into StereoImage",
                  ebs_string(imageA.imageType()).cStr());
}

bool eim_StereoImage::operator==(const eim_StereoImage&) const {
  throw ert_NotImplementedError(
      "bool eim_StereoImage::operator==( const eim_StereoImage& /* stereoImageA */ ) const: not "
      "impleneted");
}

bool eim_StereoImage::operator==(const eim_Image& imageA) const {
  // A pair can equal only another eim_StereoImage, and only after the base comparison passes;
  // every other image gives false.
  if (!eim_Image::operator==(imageA)) return false;
  const eim_StereoImage* stereo = dynamic_cast<const eim_StereoImage*>(&imageA);
  return stereo != nullptr && *this == *stereo;
}

const ebs_ClassId& eim_StereoImage::pid() const { return stereoRow(); }

esm_OutStream& eim_StereoImage::write(esm_OutStream& outA) const {
  // read expects exactly this order: base record, version, left image, right image.
  eim_Image::write(outA);
  ebs_Version(kStereoVersion).write(outA);
  side(leftE).write(outA);
  side(rightE).write(outA);
  return outA;
}

esm_InStream& eim_StereoImage::read(esm_InStream& inA) {
  eim_Image::read(inA);
  ebs_Version version(inA, ebs_Version(kStereoVersion), stereoRow());
  // The images are loaded into new pointers first, so a refused nested pair leaves this pair
  // untouched.
  eim_ImagePtr left;
  eim_ImagePtr right;
  loadSide(inA, left);
  loadSide(inA, right);
  // The images are installed before the check below, so a record with mismatched images still
  // replaces both images and the sub type before the error is raised.
  leftE = left;
  rightE = right;
  subTypeE = left->imageType();
  if (right->imageType() != left->imageType() || right->width() != left->width() ||
      right->height() != left->height()) {
    throw ert_Error(
        "esm_InStream& eim_StereoImage::read( esm_InStream& inA ): left and right image have "
        "different settings ");
  }
  return inA;
}

void eim_StereoImage::free() {
  leftE.free();
  rightE.free();
}

// ---------------------------------------------------------------------------
// Arithmetic

template <class Combine>
eim_Image& eim_StereoImage::combine(const eim_Image& imageA, Combine combineA) {
  const eim_StereoImage* stereo = imageA.imageGrpType() == eim_STEREO_IMAGE
                                      ? dynamic_cast<const eim_StereoImage*>(&imageA)
                                      : nullptr;
  if (stereo != nullptr) {
    // Worked example: the pair {10, 20}/{30, 40} plus itself gives {20, 40}/{60, 80}.
    combineA(side(leftE), *stereo->leftImagePtr());
    combineA(side(rightE), *stereo->rightImagePtr());
  } else {
    combineA(side(leftE), imageA);
    combineA(side(rightE), imageA);
  }
  return *this;
}

eim_Image& eim_StereoImage::operator+=(const eim_Image& imageA) {
  return combine(imageA, [](eim_Image& aA, const eim_Image& bA) { aA += bA; });
}

eim_Image& eim_StereoImage::operator-=(const eim_Image& imageA) {
  return combine(imageA, [](eim_Image& aA, const eim_Image& bA) { aA -= bA; });
}

eim_Image& eim_StereoImage::operator*=(const eim_Image& imageA) {
  return combine(imageA, [](eim_Image& aA, const eim_Image& bA) { aA *= bA; });
}

// ---------------------------------------------------------------------------
// The left image's interface

int32 eim_StereoImage::width() const { return side(leftE).width(); }

int32 eim_StereoImage::height() const { return side(leftE).height(); }

bool eim_StereoImage::ownData() const { return side(leftE).ownData(); }

bool eim_StereoImage::shrink() const { return side(leftE).shrink(); }

int32 eim_StereoImage::allocatedSize() const { return side(leftE).allocatedSize(); }

// This is the pixel count of the left image only: a 640 x 480 pair reports 307200, although each
// side holds that many pixels.
int32 eim_StereoImage::size() const { return side(leftE).size(); }

eim_ImageType eim_StereoImage::imageType() const {
  // Sub type 1 reports 513 and sub type 6 reports 518; a sub type of 512 or more reports plain
  // 512.
  if (subTypeE < eim_STEREO_IMAGE) return static_cast<eim_ImageType>(subTypeE + eim_STEREO_IMAGE);
  return eim_STEREO_IMAGE;
}

int32 eim_StereoImage::imageGrpType() const { return eim_STEREO_IMAGE; }

void eim_StereoImage::size(int32 widthA, int32 heightA) {
  side(leftE).size(widthA, heightA);
  side(rightE).size(widthA, heightA);
}

void eim_StereoImage::shrink(bool shrinkA) {
  side(leftE).shrink(shrinkA);
  side(rightE).shrink(shrinkA);
}

void eim_StereoImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  const eim_Image& left = side(leftE);
  left.paint(graphicsA, xA, yA);
  // The gap is 4 pixels: a left image 100 pixels wide drawn at x 10 puts the right image at x 114.
  side(rightE).paint(graphicsA, xA + left.width() + 4, yA);
}

void eim_StereoImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                            int32 heightA) const {
  // Worked example: width 41 gives half 20, so each side is 18 wide and the right side starts at x
  // + 22; integer halving drops the odd pixel.
  const int32 half = widthA / 2;
  side(leftE).paint(graphicsA, xA, yA, half - 2, heightA);
  side(rightE).paint(graphicsA, xA + half + 2, yA, half - 2, heightA);
}

// ---------------------------------------------------------------------------
// The two images

eim_Image& eim_StereoImage::side(eim_ImagePtr& ptrA) const {
  if (ptrA.null()) ptrA.create(subTypeE);
  return *ptrA;
}

const eim_ImagePtr& eim_StereoImage::leftImagePtr() const {
  // Called only for its side effect, so the returned pointer is never null.
  side(leftE);
  return leftE;
}

const eim_ImagePtr& eim_StereoImage::rightImagePtr() const {
  side(rightE);
  return rightE;
}

const eim_ImagePtr& eim_StereoImage::imagePtr(eim_StereoComponent componentA) const {
  // Any value other than eim_LeftImage, such as 0 or 7, selects the right image.
  return componentA == eim_LeftImage ? leftImagePtr() : rightImagePtr();
}

void eim_StereoImage::imageSubType(eim_ImageType typeA) {
  // The code is checked before anything changes, so a refused code keeps both the sub type and the
  // images.
  if (isStereoCode(typeA)) {
    throw ert_Error(
        "void eim_StereoImage::imageSubType( eim_ImageType typeA ): a stereo image cannot hold "
        "images of type %i",
        static_cast<int32>(typeA));
  }
  if (typeA == subTypeE) return;
  // Images of the old pixel type are released, and side() recreates them empty at the new type, so
  // width reads 0 afterwards.
  leftE.free();
  rightE.free();
  subTypeE = typeA;
}
