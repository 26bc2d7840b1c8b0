/*
 * Base behaviour of pre-images and their creators. In the base class a pre-image reports no byte
 * or UV plane and refuses both plane getters; the segmented and RGB getters build their results
 * from whatever planes a class provides. getImage picks the getter from the target's class id. A
 * creator makes an object of the class it names, checks that it is a pre-image, and fills it from
 * an image or a file through createPreImage.
 */
#include "vision/zendrik_legacy/eim/PreImage.h"

#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"

namespace {

// Both class ids are rows of the shared class-id table.
const ebs_ClassId& preImageRow() { return eim_classIdArrG[0x1F]; }
const ebs_ClassId& creatorRow() { return eim_classIdArrG[0x20]; }

}  // namespace

// ---------------------------------------------------------------------------
// eim_PreImage

ebs_Object& eim_PreImage::operator=(const ebs_Object& objectA) {
  // A source of another class goes to ebs_refuseConversion; otherwise the typed assignment runs.
  const eim_PreImage* source = ebs_objectAs<eim_PreImage>(objectA, preImageRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& eim_PreImage::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), preImageRow());
  }
  return *this = *source;
}

bool eim_PreImage::operator==(const ebs_Object& objectA) const {
  // Only the class id is compared, which matches the typed assignment copying nothing.
  return objectA.pid().is(preImageRow());
}

const ebs_ClassId& eim_PreImage::pid() const { return preImageRow(); }

eim_PreImage& eim_PreImage::operator=(const eim_PreImage&) { return *this; }

bool eim_PreImage::hasByteImage() const { return false; }

// The message names the class from pid().
void eim_PreImage::getByteImage(eim_ByteImage&) const {
  throw ert_Error("%s:\nFunction is not available in %s",
                  "void eim_PreImage::getByteImage( eim_ByteImage& imageA ) const", pid().name());
}

bool eim_PreImage::hasUVByteImage() const { return false; }

void eim_PreImage::getUVByteImage(eim_UVByteImage&) const {
  throw ert_Error("%s:\nFunction is not available in %s",
                  "void eim_PreImage::getUVByteImage( eim_UVByteImage& imageA ) const",
                  pid().name());
}

// A byte plane is required. Without a UV plane the gray image converts by assignment; with one,
// new Y and UV objects are attached to imageA before they are filled, so the getters write into
// the planes imageA refers to.
void eim_PreImage::getSegmLCByteImage(eim_SegmLCByteImage& imageA) const {
  if (!hasByteImage()) {
    throw ert_Error("%s:\npre image has no byte image",
                    "void eim_PreImage::getSegmLCByteImage( eim_SegmLCByteImage& imageA ) const");
  }
  if (!hasUVByteImage()) {
    eim_ByteImage gray;
    getByteImage(gray);
    imageA = gray;
    return;
  }
  ebs_ObjectRef y(eim_classIdArrG[0x05]);
  ebs_ObjectRef uv(eim_classIdArrG[0x1A]);
  imageA.imagePtr(y.objectPtr(), uv.objectPtr());
  // The reference dynamic_cast throws std::bad_cast if the created object is not of that type.
  getByteImage(dynamic_cast<eim_ByteImage&>(*y.ptr()));
  getUVByteImage(dynamic_cast<eim_UVByteImage&>(*uv.ptr()));
  // The ratio of the planes as filled.
  imageA.determineLog2SizeRatio();
}

// With a UV plane the colour goes through the segmented image; otherwise the gray image is
// converted.
void eim_PreImage::getRGBByteImage(eim_RGBByteImage& imageA) const {
  if (!hasByteImage()) {
    throw ert_Error("%s:\npre image has no byte image",
                    "virtual void eim_PreImage::getRGBByteImage( eim_RGBByteImage& imageA ) const");
  }
  if (hasUVByteImage()) {
    eim_SegmLCByteImage segmented;
    getSegmLCByteImage(segmented);
    imageA = segmented;
  } else {
    eim_ByteImage gray;
    getByteImage(gray);
    imageA = gray;
  }
}

// The target's class id chooses the getter, and the first row that matches wins; any other class
// is refused.
void eim_PreImage::getImage(eim_Image& imageA) const {
  const ebs_ClassId& id = imageA.pid();
  if (id.is(eim_classIdArrG[0x05])) {
    getByteImage(dynamic_cast<eim_ByteImage&>(imageA));
  } else if (id.is(eim_classIdArrG[0x15])) {
    getSegmLCByteImage(dynamic_cast<eim_SegmLCByteImage&>(imageA));
  } else if (id.is(eim_classIdArrG[0x1A])) {
    getUVByteImage(dynamic_cast<eim_UVByteImage&>(imageA));
  } else if (id.is(eim_classIdArrG[0x13])) {
    getRGBByteImage(dynamic_cast<eim_RGBByteImage&>(imageA));
  } else {
    throw ert_Error("%s:\ncannot convert to image %s",
                    "void eim_PreImage::getImage( eim_Image& imageA ) const", id.name());
  }
}

// ---------------------------------------------------------------------------
// eim_PreImageCreator

ebs_Object& eim_PreImageCreator::operator=(const ebs_Object& objectA) {
  const eim_PreImageCreator* source = ebs_objectAs<eim_PreImageCreator>(objectA, creatorRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& eim_PreImageCreator::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), creatorRow());
  }
  return *this = *source;
}

bool eim_PreImageCreator::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(creatorRow());
}

const ebs_ClassId& eim_PreImageCreator::pid() const { return creatorRow(); }

eim_PreImageCreator& eim_PreImageCreator::operator=(const eim_PreImageCreator&) { return *this; }

namespace {

// A new pre-image of the creator's class, filled by fillA.
template <class Fill>
ebs_ObjectRef newPreImage(const eim_PreImageCreator& creatorA, Fill fillA) {
  // The object is made from the creator's class id and refused before filling if it is not a
  // pre-image.
  ebs_ObjectRef result(creatorA.preImageId());
  eim_PreImage* preImage = dynamic_cast<eim_PreImage*>(result.ptr());
  if (preImage == nullptr) {
    throw ert_Error("ebs_ObjectRef eim_PreImageCreator::preImage: class '%s' is not a pre image",
                    creatorA.preImageId().name());
  }
  fillA(*preImage);
  return result;
}

}  // namespace

ebs_ObjectRef eim_PreImageCreator::preImage(const eim_Image& imageA) const {
  // Both overloads share the creation and differ only in the source passed to createPreImage.
  return newPreImage(*this, [&](eim_PreImage& preImageA) { createPreImage(imageA, preImageA); });
}

ebs_ObjectRef eim_PreImageCreator::preImage(const char* fileA) const {
  return newPreImage(*this, [&](eim_PreImage& preImageA) { createPreImage(fileA, preImageA); });
}
