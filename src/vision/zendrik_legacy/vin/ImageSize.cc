/*
 * Assignment, record reading and writing, and containment tests for map sizes and windows. Both
 * classes write the class header and version and then keyed fields in a block; reading branches on
 * the stream form, taking raw values in field order from binary and keyed fields from text. The
 * containment tests add offsets and extents in int64, so values near the int32 limits do not wrap.
 * Region copies, including the copy constructor, all go through init.
 */
#include "vision/zendrik_legacy/vin/ImageSize.h"

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vin/ClassRows.h"
#include "vision/zendrik_legacy/vin/Records.h"

// ---------------------------------------------------------------------------
// vin_ImageSize

vin_ImageSize::vin_ImageSize(const vin_ImageSize& sizeA)
    : ert_RefCounter(), ebs_Object(sizeA), wE(sizeA.wE), hE(sizeA.hE) {}

vin_ImageSize::vin_ImageSize(const ebs_Object& objectA) : vin_ImageSize() { *this = objectA; }

vin_ImageSize& vin_ImageSize::operator=(const vin_ImageSize& sizeA) {
  // Only the two fields are copied; the base object's state is left as it is.
  wE = sizeA.wE;
  hE = sizeA.hE;
  return *this;
}

ebs_Object& vin_ImageSize::operator=(const ebs_Object& objectA) {
  // ebs_assignAs with the size row decides whether objectA is accepted; a wrong class goes to the
  // conversion error named by the function string.
  return ebs_assignAs(*this, objectA, vin_imageSizeRow(),
                      "ebs_Object& vin_ImageSize::operator=( const ebs_Object& objectA ) ");
}

bool vin_ImageSize::operator==(const ebs_Object& objectA) const {
  // The values are not compared: any size equals any other size.
  return objectA.pid().is(vin_imageSizeRow());
}

const ebs_ClassId& vin_ImageSize::pid() const { return vin_imageSizeRow(); }

esm_OutStream& vin_ImageSize::write(esm_OutStream& outA) const {
  // Writing uses the same calls for either stream form; only read branches on ascii().
  ebs_Object::write(outA);
  ebs_version(outA, pid(), vin_RECORD_VERSION, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "w = ", wE);
  ebs_writeField(outA, "h = ", hE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vin_ImageSize::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), vin_RECORD_VERSION, true);
  // Binary holds w and then h with nothing between; text goes through the block reader.
  if (!inA.ascii()) {
    inA.read(wE);
    inA.read(hE);
    return inA;
  }
  ebs_readBlock(inA, [&] {
    ebs_readBlockField(inA, "w", wE);
    ebs_readBlockField(inA, "h", hE);
  });
  return inA;
}

bool vin_ImageSize::contains(const vin_Offset& offsetA, const vin_ImageSize& areaA) const {
  // The offset must not be negative and the far edge must not pass this size. Example: x =
  // 2147483600 and w = 100 sum to 2147483700 in int64, above any width, rather than wrapping
  // negative. A 0 x 0 area at offset (wE, hE) counts as inside.
  return offsetA.xE >= 0 && offsetA.yE >= 0 &&
         static_cast<int64>(offsetA.xE) + areaA.wE <= wE &&
         static_cast<int64>(offsetA.yE) + areaA.hE <= hE;
}

bool vin_ImageSize::contains(const vin_Region& regionA) const {
  return contains(regionA.offsetE, regionA.sizeE);
}

// ---------------------------------------------------------------------------
// vin_Region

vin_Region::vin_Region(const vin_Region& regionA) : ert_RefCounter(), ebs_Object(regionA) {
  *this = regionA;
}

vin_Region::vin_Region(const ebs_Object& objectA) { *this = objectA; }

ebs_Object& vin_Region::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vin_regionRow(),
                      "ebs_Object& vin_Region::operator=( const ebs_Object& objectA ) ");
}

bool vin_Region::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(vin_regionRow());
}

const ebs_ClassId& vin_Region::pid() const { return vin_regionRow(); }

vin_Region& vin_Region::operator=(const vin_Region& regionA) {
  // init copies both parts; the copy constructor reaches this through its assignment.
  init(regionA.offsetE, regionA.sizeE);
  return *this;
}

esm_OutStream& vin_Region::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), vin_RECORD_VERSION, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "offset = ", offsetE);
  ebs_writeField(outA, "size =   ", sizeE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vin_Region::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), vin_RECORD_VERSION, true);
  if (!inA.ascii()) {
    // Binary: the offset vector's own record and then the size's, in that order.
    offsetE.read(inA);
    sizeE.read(inA);
    return inA;
  }
  ebs_readBlock(inA, [&] {
    ebs_readBlockField(inA, "offset", offsetE);
    ebs_readBlockField(inA, "size", sizeE);
  });
  return inA;
}

void vin_Region::init(const vin_Offset& offsetA, const vin_ImageSize& sizeA) {
  offsetE = offsetA;
  sizeE = sizeA;
}

bool vin_Region::contains(const vin_Region& regionA) const {
  // The other region must start no further left or up and end no further right or down, with the
  // ends summed in int64. Example: (0, 0) size 10 x 10 contains (5, 5) size 5 x 5, since 5 + 5 =
  // 10 is not above 10.
  return regionA.offsetE.xE >= offsetE.xE && regionA.offsetE.yE >= offsetE.yE &&
         static_cast<int64>(offsetE.xE) + sizeE.wE >=
             static_cast<int64>(regionA.offsetE.xE) + regionA.sizeE.wE &&
         static_cast<int64>(offsetE.yE) + sizeE.hE >=
             static_cast<int64>(regionA.offsetE.yE) + regionA.sizeE.hE;
}
