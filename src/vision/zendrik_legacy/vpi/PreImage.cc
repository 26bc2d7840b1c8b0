/*
 * Serializes, copies and builds vpi_JpvPreImage records and the creator that fills them. The
 * creator picks the grey and optional chroma planes of an input image, scales its grey settings by
 * the image's contrast, and encodes both planes with vpi_Jpv, shrinking the chroma plane first
 * when uvScaleE is below 1. It builds the whole record locally and assigns it to the target in one
 * step. The pre-image decodes its planes back through vpi_jpvDecode and vpi_decodeChroma. Both
 * classes read into a copy and assign it only after every field has been read, so an exception
 * leaves their fields as they were; the pre-image's fields travel as a checked payload in binary
 * streams.
 */
#include "vision/zendrik_legacy/vpi/PreImage.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/vpi/ClassRegistry.h"
#include "vision/zendrik_legacy/vpi/PreImageParts.h"

namespace {

// Class ids reported by pid() of the pre-image and of the creator; the creator also uses the first
// one to accept only vpi_JpvPreImage targets.
const ebs_ClassId& preImageRow() { return vpi_classIdArrG[5]; }
const ebs_ClassId& preImageCreatorRow() { return vpi_classIdArrG[6]; }

// Versions written; readers of older records skip the filter warp coord adjust field, as
// readFields and the creator's read show.
constexpr int32 kPreImageVersion = 101;
constexpr int32 kPreImageCreatorVersion = 101;

// Function signatures quoted in error messages.
const char* const kPreImageRead = "esm_InStream& vpi_JpvPreImage::read( esm_InStream& inA )";
const char* const kCreatePreImage =
    "void vpi_JpvPreImageCreator::createPreImage( const eim_Image& imageA, eim_PreImage& "
    "preImageA ) const";

}  // namespace

// ---------------------------------------------------------------------------
// vpi_JpvPreImage

vpi_JpvPreImage::vpi_JpvPreImage(const vpi_JpvPreImage& preImageA)
    : ert_RefCounter(), eim_PreImage(preImageA) {
  *this = preImageA;
}

// Starts from the defaults and then assigns through the ebs_Object overload, which accepts only
// this class or a class derived from it.
vpi_JpvPreImage::vpi_JpvPreImage(const ebs_Object& objectA) : vpi_JpvPreImage() { *this = objectA; }

ebs_Object& vpi_JpvPreImage::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, preImageRow(),
                      "ebs_Object& vpi_JpvPreImage::operator=( const ebs_Object& objectA ) ");
}

eim_PreImage& vpi_JpvPreImage::operator=(const eim_PreImage& preImageA) {
  // Routes through the ebs_Object overload so the class check of ebs_assignAs applies here too.
  operator=(static_cast<const ebs_Object&>(preImageA));
  return *this;
}

vpi_JpvPreImage& vpi_JpvPreImage::operator=(const vpi_JpvPreImage& preImageA) {
  // Copies the nine fields of this class only; base class state is not assigned here.
  if (this == &preImageA) return *this;
  widthE = preImageA.widthE;
  heightE = preImageA.heightE;
  binarySizeE = preImageA.binarySizeE;
  yDataE = preImageA.yDataE;
  uvDataE = preImageA.uvDataE;
  uvScaleE = preImageA.uvScaleE;
  yParamE = preImageA.yParamE;
  uvParamE = preImageA.uvParamE;
  filterWarpCoordAdjustE = preImageA.filterWarpCoordAdjustE;
  return *this;
}

const ebs_ClassId& vpi_JpvPreImage::pid() const { return preImageRow(); }

// Field order here must match readFields; the labels are padded for text output, and readFields
// matches them without the trailing spaces.
void vpi_JpvPreImage::writeFields(esm_OutStream& outA) const {
  ebs_writeField(outA, "width =       ", widthE);
  ebs_writeField(outA, "height =      ", heightE);
  ebs_writeField(outA, "binary size = ", binarySizeE);
  ebs_writeField(outA, "y data =      ", yDataE);
  ebs_writeField(outA, "uv data =     ", uvDataE);
  ebs_writeField(outA, "uv scale =    ", uvScaleE);
  ebs_writeField(outA, "y param =     ", yParamE);
  ebs_writeField(outA, "uv param =    ", uvParamE);
  ebs_writeField(outA, "filter warp coord adjust = ", filterWarpCoordAdjustE);
}

void vpi_JpvPreImage::readFields(esm_InStream& inA, int32 versionA) {
  ebs_readField(inA, "width =", widthE);
  ebs_readField(inA, "height =", heightE);
  ebs_readField(inA, "binary size =", binarySizeE);
  ebs_readField(inA, "y data =", yDataE);
  ebs_readField(inA, "uv data =", uvDataE);
  ebs_readField(inA, "uv scale =", uvScaleE);
  ebs_readField(inA, "y param =", yParamE);
  ebs_readField(inA, "uv param =", uvParamE);
  // The flag exists from version 101 on; an older record leaves it at the value of the copy being
  // read into.
  if (versionA >= 101) ebs_readField(inA, "filter warp coord adjust =", filterWarpCoordAdjustE);
}

esm_OutStream& vpi_JpvPreImage::write(esm_OutStream& outA) const {
  eim_PreImage::write(outA);
  // The version header follows the base record; in binary, the fields then go into a memory stream
  // that is framed with its length and byte sum.
  ebs_version(outA, pid(), kPreImageVersion, true);
  vpi_writeChecked(outA, [this](esm_OutStream& fieldsA) { writeFields(fieldsA); });
  return outA;
}

esm_InStream& vpi_JpvPreImage::read(esm_InStream& inA) {
  eim_PreImage::read(inA);
  // The record's own version number is passed on so that readFields knows whether the flag is
  // present.
  const int32 version = ebs_version(inA, pid(), kPreImageVersion, true);
  // Fields are read into a copy and assigned only at the end, so a parse error or a failed
  // checksum leaves this object's fields unchanged.
  vpi_JpvPreImage read(*this);
  vpi_readChecked(inA, kPreImageRead,
                  [&](esm_InStream& fieldsA) { read.readFields(fieldsA, version); });
  *this = read;
  return inA;
}

void vpi_JpvPreImage::getByteImage(eim_ByteImage& imageA) const {
  // Decodes the stored grey plane with the settings it was encoded with.
  vpi_jpvDecode(yParamE, vpi_JpvNames::CODEC, yDataE, imageA);
}

void vpi_JpvPreImage::getUVByteImage(eim_UVByteImage& imageA) const {
  // Decodes the chroma plane and, when uvScaleE is not 1, warps it back to widthE x heightE; a
  // stored plane whose size does not match raises ert_Error.
  vpi_decodeChroma(uvParamE, vpi_JpvNames::CODEC, uvDataE, uvScaleE, widthE, heightE,
                   filterWarpCoordAdjustE,
                   "void vpi_JpvPreImage::getUVByteImage( eim_UVByteImage& imageA ) const", imageA);
}

void vpi_JpvPreImage::update() {
  // binarySizeE is one of the fields written; it is zeroed and then set to the byte count of the
  // whole binary record, base and header included.
  binarySizeE = 0;
  binarySizeE = vpi_binarySize(*this);
}

// ---------------------------------------------------------------------------
// vpi_JpvPreImageCreator

vpi_JpvPreImageCreator::vpi_JpvPreImageCreator(const vpi_JpvPreImageCreator& creatorA)
    : ert_RefCounter(), eim_PreImageCreator(creatorA) {
  *this = creatorA;
}

vpi_JpvPreImageCreator::vpi_JpvPreImageCreator(const ebs_Object& objectA)
    : vpi_JpvPreImageCreator() {
  *this = objectA;
}

ebs_Object& vpi_JpvPreImageCreator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, preImageCreatorRow(),
      "ebs_Object& vpi_JpvPreImageCreator::operator=( const ebs_Object& objectA ) ");
}

eim_PreImageCreator& vpi_JpvPreImageCreator::operator=(const eim_PreImageCreator& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

// Copies the six settings of this class only.
vpi_JpvPreImageCreator& vpi_JpvPreImageCreator::operator=(const vpi_JpvPreImageCreator& creatorA) {
  if (this == &creatorA) return *this;
  allowColorE = creatorA.allowColorE;
  uvScaleE = creatorA.uvScaleE;
  yParamE = creatorA.yParamE;
  uvParamE = creatorA.uvParamE;
  yRefContrastE = creatorA.yRefContrastE;
  filterWarpCoordAdjustE = creatorA.filterWarpCoordAdjustE;
  return *this;
}

const ebs_ClassId& vpi_JpvPreImageCreator::pid() const { return preImageCreatorRow(); }

const ebs_ClassId& vpi_JpvPreImageCreator::preImageId() const { return preImageRow(); }

esm_OutStream& vpi_JpvPreImageCreator::write(esm_OutStream& outA) const {
  eim_PreImageCreator::write(outA);
  ebs_version(outA, pid(), kPreImageCreatorVersion, true);
  // Unlike the pre-image, the creator writes its fields directly even in binary, without a checked
  // payload.
  ebs_writeField(outA, "allow color =  ", allowColorE);
  ebs_writeField(outA, "uv scale = ", uvScaleE);
  ebs_writeField(outA, "y param =  ", yParamE);
  ebs_writeField(outA, "uv param = ", uvParamE);
  ebs_writeField(outA, "y ref contrast = ", yRefContrastE);
  ebs_writeField(outA, "filter warp coord adjust = ", filterWarpCoordAdjustE);
  return outA;
}

esm_InStream& vpi_JpvPreImageCreator::read(esm_InStream& inA) {
  eim_PreImageCreator::read(inA);
  const int32 version = ebs_version(inA, pid(), kPreImageCreatorVersion, true);
  // Read into a copy; this object changes only after every field has been read.
  vpi_JpvPreImageCreator read(*this);
  ebs_readField(inA, "allow color =", read.allowColorE);
  ebs_readField(inA, "uv scale =", read.uvScaleE);
  ebs_readField(inA, "y param =", read.yParamE);
  ebs_readField(inA, "uv param =", read.uvParamE);
  ebs_readField(inA, "y ref contrast =", read.yRefContrastE);
  // In text the flag is read only when its label comes next, whatever the version; in binary it is
  // read from version 101 on, so a version 100 record keeps the copied value.
  if (inA.ascii() ? inA.match("filter warp coord adjust =") : version > 100) {
    ebs_readField(inA, "filter warp coord adjust =", read.filterWarpCoordAdjustE);
  }
  *this = read;
  return inA;
}

void vpi_JpvPreImageCreator::createPreImage(const eim_Image& imageA,
                                            eim_PreImage& preImageA) const {
  // The target is checked before anything is computed, so a target of the wrong class raises
  // ert_Error and stays unchanged.
  vpi_JpvPreImage* target = ebs_objectAs<vpi_JpvPreImage>(preImageA, preImageRow());
  if (target == nullptr) {
    throw ert_Error("%s:\nincorrect preImageA (%s)", kCreatePreImage, preImageA.pid().name());
  }
  // An image of this class is converted to eim_SegmLCByteImage and processed again through the
  // segmented path.
  if (imageA.pid().is(eim_classIdArrG[0x13])) {
    createPreImage(eim_SegmLCByteImage(imageA), preImageA);
    return;
  }
  const eim_ByteImage* grey = nullptr;
  const eim_UVByteImage* chroma = nullptr;
  // A grey image gives only a grey plane; a segmented image also gives chroma when allowColorE is
  // set. Images of any other class are refused.
  if (!vpi_selectPlanes(imageA, allowColorE, kCreatePreImage, grey, chroma)) {
    throw ert_Error("%s:\nunsupported imageA (%s)", kCreatePreImage, imageA.pid().name());
  }
  vpi_JpvPreImage result;
  // The contrast factor scales the grey settings for each image; the scaled settings are stored in
  // the result, so decoding uses the same ones.
  result.yParamE = yParamE * vpi_contrastFactor(*grey, yParamE.radiusE, yRefContrastE);
  result.uvParamE = uvParamE;
  vpi_Jpv(result.yParamE).encode(*grey, result.yDataE);
  if (chroma != nullptr) {
    vpi_Jpv uvCodec(uvParamE);
    // Chroma is shrunk only for a scale below 1; a scale of 1 or above encodes the plane at full
    // size. The inner check catches 0 and negative scales.
    if (uvScaleE < 1.0f) {
      if (!(uvScaleE > 0)) {
        throw ert_Error("%s:\nuv scale %g is not above 0", kCreatePreImage,
                        static_cast<double>(uvScaleE));
      }
      eim_UVByteImage shrunk;
      // Example: a 300 x 256 chroma plane at uvScaleE 0.5 is warped to 150 x 128; vpi_cropSize
      // rounds each product and refuses sizes outside 0 .. 32768.
      vpi_warpChroma(*chroma, vpi_scaling(uvScaleE),
                     vpi_cropSize(uvScaleE * static_cast<float>(chroma->width()), kCreatePreImage),
                     vpi_cropSize(static_cast<float>(chroma->height()) * uvScaleE, kCreatePreImage),
                     filterWarpCoordAdjustE, shrunk);
      uvCodec.encode(shrunk, result.uvDataE);
    } else {
      uvCodec.encode(*chroma, result.uvDataE);
    }
  }
  result.widthE = grey->width();
  result.heightE = grey->height();
  // Scales of 1 or more are recorded as 1, matching the full-size encoding above, so
  // vpi_decodeChroma later takes its direct path.
  result.uvScaleE = uvScaleE < 1.0f ? uvScaleE : 1.0f;
  result.filterWarpCoordAdjustE = filterWarpCoordAdjustE;
  *target = result;
  target->update();
}

void vpi_JpvPreImageCreator::createPreImage(const char* fileA, eim_PreImage& preImageA) const {
  // Reads the file as a segmented image and builds the pre-image from it.
  eim_SegmLCByteImage image;
  image.read(fileA);
  createPreImage(image, preImageA);
}
