/*
 * Converts image type values to and from their names for strings and streams, and gives
 * `eim_Image` its base behaviour. Conversion from `ebs_Object` checks the class id, then passes
 * the image on to the virtual image assignment. Base equality compares only the image type. Every
 * arithmetic, copy, geometry and paint operation a subclass does not override throws, naming the
 * subclass through `pid()`. The vector and rectangle paint overloads forward to the coordinate
 * forms, so a subclass overriding those gets both.
 */
#include "vision/zendrik_legacy/eim/Image.h"

#include "vision/zendrik_legacy/ebs/EnumNames.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"

namespace {

// Each image type value paired with its name; `nameOf` and the parsing `operator>>` search the
// same table, so an entry here makes a type both printable and readable. The values are not
// contiguous, so a table search is used rather than indexing.
const ebs_EnumName kTypeNames[] = {
    {1, "ByteImage"},
    {2, "FloatImage"},
    {3, "ComplexImage"},
    {4, "AbsPhaseImage"},
    {5, "JetImage"},
    {6, "RGBByteImage"},
    {7, "RGBFloatImage"},
    {8, "UVByteImage"},
    {9, "SegmLCByteImage"},
    {10, "IntImage"},
    {11, "ShortImage"},
    {256, "PyramidalImage"},
    {257, "PyramidalByteImage"},
    {512, "StereoImage"},
    {513, "StereoByteImage"},
    {518, "StereoRGBByteImage"},
    {520, "StereoUVByteImage"},
    {521, "StereoSeqmLCByteImage"},
    {769, "StereoPyramidalByteImage"},
    {1024, "ImageSequence"},
    {1025, "ByteImageSequence"},
    {1026, "FloatImageSequence"},
    {1030, "RGBByteImageSequence"},
    {1033, "SegmLCByteImageSequence"},
    {1035, "ShortImageSequence"},
    {1537, "StereoByteImageSequence"},
    {1542, "StereoRGBByteImageSequence"},
    {1545, "StereoSegmLCByteImageSequence"},
};

// Unknown values throw. The message names the string `operator<<` even when reached from
// `ebs_string` or the stream writer.
const char* nameOf(eim_ImageType imageTypeA) {
  const char* name = ebs_enumName(kTypeNames, imageTypeA);
  if (name != nullptr) return name;
  throw ert_Error(
      "ebs_String& operator<<( ebs_String& stringA, eim_ImageType imageTypeA ): undefined image "
      "type");
}

// Marked noreturn so the defaults below, which return references or values, can end with this
// call. The class name comes from the virtual `pid()`, so an inherited default reports the
// subclass, as in "not implemented for 'eim_AbsPhaseImage'".
[[noreturn]] void refuse(const char* formatA, const eim_Image& imageA) {
  throw ert_NotImplementedError(formatA, imageA.pid().name());
}

}  // namespace

// Overwrites the string with the name rather than appending to it.
ebs_String& operator<<(ebs_String& stringA, eim_ImageType imageTypeA) {
  stringA = nameOf(imageTypeA);
  return stringA;
}

ebs_String ebs_string(eim_ImageType imageTypeA) { return ebs_String(nameOf(imageTypeA)); }

esm_OutStream& operator<<(esm_OutStream& outA, eim_ImageType imageTypeA) {
  outA.write(nameOf(imageTypeA));
  return outA;
}

// Accepts only a word that `ebs_enumValue` matches against the table; anything else throws with
// the word quoted.
const ebs_String& operator>>(const ebs_String& stringA, eim_ImageType& imageTypeA) {
  int32 value = 0;
  if (ebs_enumValue(kTypeNames, stringA.cStr(), value)) {
    imageTypeA = static_cast<eim_ImageType>(value);
    return stringA;
  }
  throw ert_Error(
      "const ebs_String& operator>>( const ebs_String& stringA, eim_ImageType& imageTypeA ): "
      "could not parse '%s'",
      stringA.cStr());
}

// Reads a single word from the stream and parses it with the string form above.
esm_InStream& operator>>(esm_InStream& inA, eim_ImageType& imageTypeA) {
  ebs_String word;
  word.readWord(inA);
  word >> imageTypeA;
  return inA;
}

// ---------------------------------------------------------------------------
// eim_Image

ebs_Object& eim_Image::operator=(const ebs_Object& objectA) {
  // Class id 0x0C is the id `pid()` below returns for `eim_Image`. A null result means `objectA`
  // is not an image, and the refusal throws with both class names.
  const eim_Image* image = ebs_objectAs<eim_Image>(objectA, eim_classIdArrG[0x0C]);
  if (image == nullptr) {
    ebs_refuseConversion("ebs_Object& eim_Image::operator=( const ebs_Object& objectA )",
                         objectA.pid(), eim_classIdArrG[0x0C]);
  }
  // Dispatches to the virtual image assignment, so the concrete class's own conversion runs.
  return *this = *image;
}

// The `ebs_Object` comparison runs first, and the image comparison runs only when that passes and
// `objectA` really is an image.
bool eim_Image::operator==(const ebs_Object& objectA) const {
  if (!ebs_Object::operator==(objectA)) return false;
  const eim_Image* image = dynamic_cast<const eim_Image*>(&objectA);
  return image != nullptr && *this == *image;
}

const ebs_ClassId& eim_Image::pid() const { return eim_classIdArrG[0x0C]; }

esm_OutStream& eim_Image::write(esm_OutStream& outA) const { return ebs_Object::write(outA); }

esm_InStream& eim_Image::read(esm_InStream& inA) { return ebs_Object::read(inA); }

// Assigns only the `ebs_Object` part; pixels are handled by the subclasses' overrides.
eim_Image& eim_Image::operator=(const eim_Image& imageA) {
  ebs_Object::operator=(imageA);
  return *this;
}

// Images of the same type compare equal at this level; pixel comparison belongs to the overriding
// classes.
bool eim_Image::operator==(const eim_Image& imageA) const {
  return imageType() == imageA.imageType();
}

// `+=`, `-=` and `*=` throw `ert_NotImplementedError` unless a subclass overrides them.
eim_Image& eim_Image::operator+=(const eim_Image&) {
  refuse("operator+=( const eim_Image& ) not implemented for '%s'", *this);
}

eim_Image& eim_Image::operator-=(const eim_Image&) {
  refuse("operator-=( const eim_Image& ) not implemented for '%s'", *this);
}

eim_Image& eim_Image::operator*=(const eim_Image&) {
  refuse("operator*=( const eim_Image& ) not implemented for '%s'", *this);
}

int32 eim_Image::imageGrpType() const { return 0; }

void eim_Image::paint(const egr_Graphics&, int32, int32) const {
  refuse("eim_Image::paint( const egr_Graphics& graphicsA, int32, int32 ) not implemented for '%s'",
         *this);
}

void eim_Image::paint(const egr_Graphics& graphicsA, const ets_Int2DVec& posA) const {
  paint(graphicsA, posA.xE, posA.yE);
}

// The width and height form of `paint` refuses by default; the rectangle form forwards here.
void eim_Image::paint(const egr_Graphics&, int32, int32, int32, int32) const {
  refuse(
      "eim_Image::paint( const egr_Graphics& graphicsA, int32, int32,int32, int32 ) not "
      "implemented for '%s'",
      *this);
}

// The rectangle's size is computed from its corners: (1,2)-(4,6) paints at (1,2) with width 3 and
// height 4.
void eim_Image::paint(const egr_Graphics& graphicsA, const ets_IntRect& rectA) const {
  paint(graphicsA, rectA.vecMinE.xE, rectA.vecMinE.yE, rectA.vecMaxE.xE - rectA.vecMinE.xE,
        rectA.vecMaxE.yE - rectA.vecMinE.yE);
}

egr_Bitmap& eim_Image::convertTo(egr_Bitmap&) const {
  refuse("egr_Bitmap& eim_Image::convertTo( egr_Bitmap& bitmapA ) const: not implemented for '%s'",
         *this);
}

// Unlike the other defaults, both `rescale` forms throw a plain `ert_Error`, with the message text
// the tests match.
ets_IntRect eim_Image::rescale(const eim_Image&, int32, int32) {
  throw ert_Error("rescale( const eim_Image&, int32, int32 ) not implementd for '%s'",
                  pid().name());
}

ets_IntRect eim_Image::rescale(const eim_Image&, const ets_IntRect&, int32, int32) {
  throw ert_Error(
      "rescale( const eim_Image&, const ets_IntRect&, int32, int32 ) not implementd for '%s'",
      pid().name());
}

eim_Image& eim_Image::copy(const eim_Image&, const ets_IntRect&) {
  refuse("copy( const eim_Image&, const ets_IntRect& ) not implemented for '%s'", *this);
}

eim_Image& eim_Image::copy(int32, int32, const eim_Image&) {
  refuse("copy( int32, int32, const eim_Image& ) not implemented for '%s'", *this);
}

// The vector `copy` overloads refuse themselves rather than forwarding to the coordinate forms, so
// a subclass has to override each overload it supports.
eim_Image& eim_Image::copy(const ets_Int2DVec&, const eim_Image&) {
  refuse("copy( const ets_Int2DVec&, const eim_Image& ) not implemented for '%s'", *this);
}

eim_Image& eim_Image::copy(int32, int32, const eim_Image&, const ets_IntRect&) {
  refuse("copy( int32, int32, const eim_Image&, const ets_IntRect& ) not implemented for '%s'",
         *this);
}

eim_Image& eim_Image::copy(const ets_Int2DVec&, const eim_Image&, const ets_IntRect&) {
  refuse(
      "copy( const ets_Int2DVec&, const eim_Image&, const ets_IntRect& ) not implemented for '%s'",
      *this);
}

eim_Image& eim_Image::rotate(const eim_Image&, float, int32, int32) {
  refuse("rotate( const eim_Image&, float, int32, int32 ) not implemented for '%s'", *this);
}

eim_Image& eim_Image::rotate(const eim_Image&, float, const ets_Int2DVec&) {
  refuse("rotate( const eim_Image&, float, const ets_Int2DVec& ) not implemented for '%s'", *this);
}

eim_Image& eim_Image::warp(const eim_Image&, const ets_Float2DAlt&, int32, int32) {
  refuse(
      "eim_Image::warp( const eim_Image&, const ets_Float2Alt&, int32, int32 ) not implemented for "
      "%s",
      *this);
}

eim_Image& eim_Image::mirrorX() { refuse("mirrorX() not implemented for '%s'", *this); }

eim_Image& eim_Image::mirrorY() { refuse("mirrorY() not implemented for '%s'", *this); }

// The whole image from the origin; width or height 0 gives an empty rectangle.
ets_IntRect eim_Image::boundingBox() const { return ets_IntRect(0, 0, width(), height()); }
