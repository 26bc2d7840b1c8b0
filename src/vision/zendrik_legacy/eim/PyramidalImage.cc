/*
 * Holds a resolution pyramid as an array of image pointers, level 0 being the base image and
 * baseClassE the class every level is created with. Setting a base image checks its class, renews
 * all levels when the class changes, sizes each level i to width >> i and height >> i, copies the
 * image into level 0 and then lets create() halve each level into the next. The image interface is
 * answered from level 0 through level(), which creates missing levels on demand, even on const
 * objects. depth() validates a new level count before levelCount() resizes the array. The record
 * writes or reads the class header and version and then stops.
 */
#include "vision/zendrik_legacy/eim/PyramidalImage.h"

#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/ClassRows.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/Warp.h"

namespace {

// Written and read as version 1.00; a record with a higher version is refused while it is read.
constexpr int32 kPyramidVersion = 100;
// Level 32 would shift the base size by the width of its type.
constexpr int32 kMaxPyramidDepth = 32;

// The registry entry returned by pid(); objects made from id 0x4012 report it.
const ebs_ClassId& pyramidRow() { return eim_classIdArrG[0x12]; }

// Whether both sizes have their lowest depthA - 1 bits clear.
bool divisible(int32 widthA, int32 heightA, int32 depthA) {
  // Depth 1 places no demand on the size, and returning here keeps the shift below from taking a
  // negative count.
  if (depthA <= 1) return true;
  // Example: depth 4 gives mask 7, so 640 x 480 passes and 642 fails because 642 & 7 = 2. The
  // int64 keeps the shift for depth 32 from overflowing.
  const int64 mask = (int64{1} << (depthA - 1)) - 1;
  return (widthA & mask) == 0 && (heightA & mask) == 0;
}

// The 2x2 means of a gray or colour level into the next (sized already).
template <class Image>
bool halveInto(const eim_Image& fromA, eim_Image& toA) {
  // Both casts fail when the levels are not of the template class; the caller then reports the
  // base class as not handled.
  const Image* from = dynamic_cast<const Image*>(&fromA);
  Image* to = dynamic_cast<Image*>(&toA);
  if (from == nullptr || to == nullptr) return false;
  // The destination must already be half the source in each direction; create() sizes every level
  // before it calls this.
  eim_downscale(to->pixels(), from->pixels(), static_cast<uint32>(from->width()),
                static_cast<uint32>(from->width()), static_cast<uint32>(from->height()));
  return true;
}

}  // namespace

// Level 0 is created at once, so width(), height() and the other base queries work on a new
// pyramid.
eim_PyramidalImage::eim_PyramidalImage() : baseClassE(eim_byteImageRow()) {
  // This is the flag shrink() reports; levelCount() clears it at the first change of depth.
  levelsE.exactSize(true);
  levelsE.size(1, false);
  levelsE[0].create(baseClassE);
}

// imagePid() raises ert_Error for a non-image class or a pyramid class, after the default pyramid
// has been built.
eim_PyramidalImage::eim_PyramidalImage(const ebs_ClassId& classIdA) : eim_PyramidalImage() {
  imagePid(classIdA);
}

eim_PyramidalImage::eim_PyramidalImage(const eim_PyramidalImage& pyramidA) : eim_PyramidalImage() {
  *this = pyramidA;
}

eim_PyramidalImage::eim_PyramidalImage(const eim_Image& imageA) : eim_PyramidalImage() {
  *this = imageA;
}

eim_PyramidalImage::eim_PyramidalImage(const ebs_Object& objectA) : eim_PyramidalImage() {
  *this = objectA;
}

// The eim_Image part is copied first; the levels are then rebuilt from the other's base image, so
// changes made to its upper levels are not carried over.
eim_PyramidalImage& eim_PyramidalImage::operator=(const eim_PyramidalImage& pyramidA) {
  eim_Image::operator=(pyramidA);
  // The other's base image replaces this one's, so only its own size needs
  // to suit the depth (which it does).
  if (pyramidA.depth() != depth()) levelCount(pyramidA.depth());
  // baseImage() repeats the class check, sizes the levels for the new depth, copies level 0 and
  // recomputes the rest.
  baseImage(pyramidA.image(0));
  return *this;
}

eim_Image& eim_PyramidalImage::operator=(const eim_Image& imageA) {
  // Only a real pyramid takes the pyramid assignment. Any other image, or a pyramid-group image
  // that fails the cast, goes to baseImage(), whose class check refuses pyramid classes.
  if (imageA.imageGrpType() == eim_PYRAMIDAL_IMAGE) {
    if (const eim_PyramidalImage* pyramid = dynamic_cast<const eim_PyramidalImage*>(&imageA)) {
      return *this = *pyramid;
    }
  }
  baseImage(imageA);
  return *this;
}

// Always raises, so comparing with any pyramid that passes the eim_Image comparison in the
// overload below raises too.
bool eim_PyramidalImage::operator==(const eim_PyramidalImage&) const {
  throw ert_NotImplementedError(
      "bool eim_PyramidalImage::operator==( const eim_PyramidalImage& /* pyramidalImageA */ ) "
      "const: not impleneted");
}

bool eim_PyramidalImage::operator==(const eim_Image& imageA) const {
  if (!eim_Image::operator==(imageA)) return false;
  const eim_PyramidalImage* pyramid = dynamic_cast<const eim_PyramidalImage*>(&imageA);
  // A non-pyramid image yields false without reaching the raising overload.
  return pyramid != nullptr && *this == *pyramid;
}

const ebs_ClassId& eim_PyramidalImage::pid() const { return pyramidRow(); }

esm_OutStream& eim_PyramidalImage::write(esm_OutStream& outA) const {
  eim_Image::write(outA);
  // The header and version are written before the raise, so they stay in the stream.
  ebs_Version(kPyramidVersion).write(outA);
  if (outA.ioType() == esm_IO_ASCII) {
    throw ert_NotImplementedError("write(esm_OutStream& outA) not yet implemented");
  }
  throw ert_NotImplementedError("write( esm_OutStream& outA ) not yet implemented");
}

esm_InStream& eim_PyramidalImage::read(esm_InStream& inA) {
  eim_Image::read(inA);
  // A higher version in the stream fails here, before the not-implemented raise.
  ebs_Version version(inA, ebs_Version(kPyramidVersion), pyramidRow());
  if (inA.ioType() == esm_IO_ASCII) {
    throw ert_NotImplementedError("read(esm_InStream& inA) not yet implemented");
  }
  throw ert_NotImplementedError("read( esm_InStream& inA ) not yet implemented");
}

// The exactSize flag is left as it is; level 0 is replaced by a new empty image of the base class.
void eim_PyramidalImage::free() {
  levelsE.size(1, false);
  levelsE[0].create(baseClassE);
}

// ---------------------------------------------------------------------------
// Arithmetic

template <class Combine>
eim_Image& eim_PyramidalImage::combine(const eim_Image& imageA, const char* functionA,
                                       Combine combineA) {
  // The size check covers pyramid operands only, and a pyramid operand contributes its level 0.
  // For any other image the size check is left to the level's own operator.
  const eim_Image* operand = &imageA;
  if (imageA.imageGrpType() == eim_PYRAMIDAL_IMAGE) {
    if (imageA.width() != width() || imageA.height() != height()) {
      throw ert_RangeError("%s: images differ in size", functionA);
    }
    if (const eim_PyramidalImage* pyramid = dynamic_cast<const eim_PyramidalImage*>(&imageA)) {
      operand = &pyramid->image(0);
    }
  }
  // Example: level 0 {1, 2, 3, 4} plus {4, 4, 4, 4} gives {5, 6, 7, 8}; create() then makes level
  // 1 (5 + 6 + 7 + 8 + 2) >> 2 = 7.
  combineA(level(0), *operand);
  create();
  return *this;
}

eim_Image& eim_PyramidalImage::operator+=(const eim_Image& imageA) {
  return combine(imageA, "eim_Image& eim_PyramidalImage::operator+=( const eim_Image& imageA )",
                 [](eim_Image& aA, const eim_Image& bA) { aA += bA; });
}

eim_Image& eim_PyramidalImage::operator-=(const eim_Image& imageA) {
  return combine(imageA, "eim_Image& eim_PyramidalImage::operator-=( const eim_Image& imageA )",
                 [](eim_Image& aA, const eim_Image& bA) { aA -= bA; });
}

eim_Image& eim_PyramidalImage::operator*=(const eim_Image& imageA) {
  return combine(imageA, "eim_Image& eim_PyramidalImage::operator*=( const eim_Image& imageA )",
                 [](eim_Image& aA, const eim_Image& bA) { aA *= bA; });
}

// ---------------------------------------------------------------------------
// The base image's interface

int32 eim_PyramidalImage::width() const { return level(0).width(); }

int32 eim_PyramidalImage::height() const { return level(0).height(); }

bool eim_PyramidalImage::ownData() const { return level(0).ownData(); }

// This reports the level array's exactSize flag, not level 0's.
bool eim_PyramidalImage::shrink() const { return levelsE.exactSize(); }

int32 eim_PyramidalImage::allocatedSize() const { return level(0).allocatedSize(); }

int32 eim_PyramidalImage::size() const { return level(0).size(); }

eim_ImageType eim_PyramidalImage::imageType() const {
  // The same code is returned whatever the base class, so colour and segmented pyramids also
  // report 257.
  return static_cast<eim_ImageType>(eim_PYRAMIDAL_IMAGE | eim_BYTE_IMAGE);
}

int32 eim_PyramidalImage::imageGrpType() const { return eim_PYRAMIDAL_IMAGE; }

void eim_PyramidalImage::size(int32 widthA, int32 heightA) {
  // The check runs before any level is touched, so a refused size leaves all levels as they were.
  if (!divisible(widthA, heightA, depth())) {
    throw ert_RangeError(
        "void eim_PyramidalImage::size( int32 widthA, int32 heightA ): cannot allocate pyramid of "
        "depth %i from width = %i and height = %i",
        depth(), widthA, heightA);
  }
  // Example: 640 x 480 at depth 4 gives 320 x 240, 160 x 120 and 80 x 60. level() creates any
  // missing level first.
  for (int32 i = 0; i < depth(); ++i) level(i).size(widthA >> i, heightA >> i);
}

void eim_PyramidalImage::shrink(bool shrinkA) { levelsE.exactSize(shrinkA); }

void eim_PyramidalImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA) const {
  level(0).paint(graphicsA, xA, yA);
}

void eim_PyramidalImage::paint(const egr_Graphics& graphicsA, int32 xA, int32 yA, int32 widthA,
                               int32 heightA) const {
  level(0).paint(graphicsA, xA, yA, widthA, heightA);
}

// ---------------------------------------------------------------------------
// Levels

void eim_PyramidalImage::depth(int32 depthA) {
  if (depthA == depth()) return;
  if (depthA <= 0) {
    throw ert_RangeError(
        "void eim_PyramidalImage::depth( int32 depthA ): depthA = %i must be higher than 0",
        depthA);
  }
  // levelsE[0] is read directly so that a missing base image counts as size 0, which passes the
  // divisibility test for any depth.
  const int32 w = levelsE[0].null() ? 0 : levelsE[0]->width();
  const int32 h = levelsE[0].null() ? 0 : levelsE[0]->height();
  if (depthA > kMaxPyramidDepth || !divisible(w, h, depthA)) {
    throw ert_RangeError(
        "void eim_PyramidalImage::depth( int32 depthA ): cannot allocate pyramid of depth %i from "
        "width = %i and height = %i",
        depthA, w, h);
  }
  // Existing levels keep their contents and nothing is recomputed; the caller must call create()
  // or set a base image to refresh them.
  levelCount(depthA);
}

void eim_PyramidalImage::levelCount(int32 depthA) {
  // With the flag cleared, lowering the depth keeps the allocation, so raising it again shows the
  // old levels. Growing past the allocation drops every level, including level 0.
  levelsE.exactSize(false);
  levelsE.size(depthA, false);
}

void eim_PyramidalImage::checkLevelClass(const ebs_ClassId& classIdA, const char* functionA) {
  // The class must derive from the image entry and must not be a pyramid. A class with a null name
  // is reported with an empty name.
  if (!classIdA.is(eim_classIdArrG[0x0C]) || classIdA.is(pyramidRow())) {
    throw ert_Error("%s: a pyramid cannot hold images of class '%s'", functionA,
                    classIdA.name() != nullptr ? classIdA.name() : "");
  }
}

// All contents are discarded; each level becomes a new empty image of the class.
void eim_PyramidalImage::renewLevels(const ebs_ClassId& classIdA) {
  for (int32 i = 0; i < depth(); ++i) levelsE[i].create(classIdA);
}

void eim_PyramidalImage::imagePid(const ebs_ClassId& classIdA) {
  // When the id is the same, the existing levels are kept untouched.
  if (classIdA.id() == baseClassE.id()) return;
  checkLevelClass(classIdA, "void eim_PyramidalImage::imagePid( ebs_ClassId classIdA )");
  renewLevels(classIdA);
  baseClassE = classIdA;
}

void eim_PyramidalImage::baseImage(const eim_Image& imageA) {
  const char* function = "void eim_PyramidalImage::baseImage( const eim_Image& imageA )";
  checkLevelClass(imageA.pid(), function);
  // Levels are renewed only when the class changes; otherwise the existing level objects are
  // reused.
  if (imageA.pid().id() != baseClassE.id()) {
    renewLevels(imageA.pid());
    baseClassE = imageA.pid();
  }
  if (width() != imageA.width() || height() != imageA.height()) {
    // This can raise ert_RangeError when the size does not suit the depth; by then a class change
    // has already renewed the levels and changed baseClassE.
    size(imageA.width(), imageA.height());
  }
  // The copy goes through the level class's image assignment, and create() then rebuilds levels 1
  // and above.
  level(0) = imageA;
  create();
}

void eim_PyramidalImage::baseImagePtr(const eim_ImagePtr& imagePtrA) {
  const char* function = "void eim_PyramidalImage::baseImagePtr( const eim_ImagePtr& imagePtrA )";
  // The null pointer is refused before it is dereferenced.
  if (imagePtrA.null()) throw ert_Error("%s: the pointer holds no image", function);
  const eim_Image& image = *imagePtrA;
  checkLevelClass(image.pid(), function);
  if (image.pid().id() != baseClassE.id()) {
    renewLevels(image.pid());
    baseClassE = image.pid();
  }
  if (width() != image.width() || height() != image.height()) size(image.width(), image.height());
  // The pointer itself replaces level 0, so the pyramid and the caller share one image.
  levelsE[0] = imagePtrA;
  create();
}

const eim_Image& eim_PyramidalImage::image(int32 indexA) const {
  return checkedLevel(indexA,
                      "const eim_Image& eim_PyramidalImage::image( int32 indexA ) const: indexA = %i "
                      "is out of range [ 0, %i ]");
}

eim_Image& eim_PyramidalImage::image(int32 indexA) {
  return checkedLevel(indexA,
                      "eim_Image& eim_PyramidalImage::image( int32 indexA ): indexA = %i is out of "
                      "range [ 0, %i ]");
}

eim_Image& eim_PyramidalImage::checkedLevel(int32 indexA, const char* formatA) const {
  // The format receives the index and the last valid index, depth() - 1.
  if (indexA < 0 || indexA >= depth()) throw ert_RangeError(formatA, indexA, depth() - 1);
  return level(indexA);
}

// levelsE is mutable so const readers can create missing levels. Level 0 takes the base class, and
// every other level takes level 0's actual class.
eim_Image& eim_PyramidalImage::level(int32 indexA) const {
  if (levelsE[0].null()) levelsE[0].create(baseClassE);
  if (levelsE[indexA].null()) levelsE[indexA].create(levelsE[0]->pid());
  return *levelsE[indexA];
}

void eim_PyramidalImage::create() {
  // A single level has nothing to derive.
  if (depth() < 2) return;
  // This resizes every level to halves of level 0 and raises when level 0's size does not suit the
  // depth.
  size(width(), height());
  const ebs_ClassId& base = level(0).pid();
  for (int32 i = 1; i < depth(); ++i) {
    const eim_Image& from = level(i - 1);
    eim_Image& to = level(i);
    bool done = false;
    // Classes are tried in this order: gray, colour, segmented. Segmented levels are halved with
    // fast chroma sampling.
    if (base.is(eim_byteImageRow())) {
      done = halveInto<eim_ByteImage>(from, to);
    } else if (base.is(eim_classIdArrG[0x13])) {
      done = halveInto<eim_RGBByteImage>(from, to);
    } else if (base.is(eim_classIdArrG[0x15])) {
      const eim_SegmLCByteImage* segmented = dynamic_cast<const eim_SegmLCByteImage*>(&from);
      eim_SegmLCByteImage* half = dynamic_cast<eim_SegmLCByteImage*>(&to);
      if (segmented != nullptr && half != nullptr) {
        half->downsampleBy2(*segmented, UVSampleFast);
        done = true;
      }
    }
    // This raises at level 1 when no branch applies. Level 0 has already received the new image at
    // that point.
    if (!done) {
      throw ert_Error(
          "void eim_PyramidalImage::create() : instance of baseImageL '%s' is not handled",
          level(0).pid().name());
    }
  }
}
