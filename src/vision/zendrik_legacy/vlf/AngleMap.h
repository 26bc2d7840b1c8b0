// vlf_AngleMap (class id 0x42500E): an odd, piecewise linear map of angles
// in degrees, through which the gray detectors pass the pan and the tilt of
// each detection. The anchors (src, dst) together with the implicit (0, 0)
// in front and (90, 90) behind describe the map on [0, 90]; beyond the last
// anchor it continues along the line through the last anchor and (90, 90),
// also above 90. A map without anchors returns its input.
//
// Record (version 1.00, number only): text "src arr = " and "dst arr = ",
// each followed by an ebs_FloatArr record and a line feed; binary the two
// array records. The text reader also takes the anchor-list form
// "anchor list:" followed by pairs "<src> -> <dst>" up to "end_of_list".
// The anchors are checked when a map is read or built: as many dst as src
// values, src ascending strictly and none of them 90 (each segment of the
// map must have a length); a map that fails is refused with ert_Error and
// the map is unchanged.
#ifndef VISION_ZENDRIK_LEGACY_VLF_ANGLE_MAP_H_
#define VISION_ZENDRIK_LEGACY_VLF_ANGLE_MAP_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"

// The anchors and the map that the gray and the colour angle maps share.
class vlf_AngleAnchors {
 public:
  vlf_AngleAnchors() {}
  // Raises ert_Error naming functionA when the anchors are refused.
  vlf_AngleAnchors(const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA, const char* functionA);

  // |angle| mapped through the segment that holds it, with the sign of the
  // angle (0 maps to -0).
  float map(float angleA) const;

  const ebs_FloatArr& srcArr() const { return srcArrE; }
  const ebs_FloatArr& dstArr() const { return dstArrE; }

 protected:
  // The record behind the class header: the version header of classIdA
  // (1.00, number only), then text "src arr = " and "dst arr = " with the
  // array records (the reader also takes the anchor-list form), binary the
  // two records. Reading checks the anchors (errors name functionA) before
  // it changes anything.
  void writeAnchors(esm_OutStream& outA, const ebs_ClassId& classIdA) const;
  void readAnchors(esm_InStream& inA, const ebs_ClassId& classIdA, const char* functionA);

 private:
  static void checkAnchors(const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA,
                           const char* functionA);

  ebs_FloatArr srcArrE;
  ebs_FloatArr dstArrE;
};

// The angle map object of a module (vlf_AngleMap, vcf_AngleMap): Types
// gives its class row (row()) and the signatures its errors name (kAssign,
// kBuild, kRead).
template <class Types>
class vlf_AngleMapT : public ebs_Object, public vlf_AngleAnchors {
 public:
  vlf_AngleMapT() {}
  // A map of these anchors; refused anchors raise ert_Error.
  vlf_AngleMapT(const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA)
      : vlf_AngleAnchors(srcArrA, dstArrA, Types::kBuild) {}
  vlf_AngleMapT(const vlf_AngleMapT& mapA)
      : ert_RefCounter(), ebs_Object(mapA), vlf_AngleAnchors(mapA) {}
  ~vlf_AngleMapT() override {}

  // Accepts the module's angle map and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs(*this, objectA, Types::row(), Types::kAssign);
  }
  // True for any angle map of the module; no field is compared.
  bool operator==(const ebs_Object& objectA) const override {
    return objectA.pid().is(Types::row());
  }
  const ebs_ClassId& pid() const override { return Types::row(); }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    writeAnchors(outA, pid());
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    readAnchors(inA, pid(), Types::kRead);
    return inA;
  }
  void free() override {}

  virtual vlf_AngleMapT& operator=(const vlf_AngleMapT& mapA) {
    vlf_AngleAnchors::operator=(mapA);
    return *this;
  }
};

struct vlf_AngleMapTypes {
  static const ebs_ClassId& row();
  static constexpr const char* kAssign =
      "ebs_Object& vlf_AngleMap::operator=( const ebs_Object& objectA ) ";
  static constexpr const char* kBuild =
      "vlf_AngleMap::vlf_AngleMap( const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA )";
  static constexpr const char* kRead = "esm_InStream& vlf_AngleMap::read( esm_InStream& inA )";
};

class vlf_AngleMap : public vlf_AngleMapT<vlf_AngleMapTypes> {
 public:
  vlf_AngleMap() {}
  vlf_AngleMap(const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA)
      : vlf_AngleMapT(srcArrA, dstArrA) {}
  vlf_AngleMap(const vlf_AngleMap& mapA) : ert_RefCounter(), vlf_AngleMapT(mapA) {}
  explicit vlf_AngleMap(const ebs_Object& objectA) { *this = objectA; }
  ~vlf_AngleMap() override {}

  using vlf_AngleMapT::operator=;
  vlf_AngleMap& operator=(const vlf_AngleMap& mapA) {
    vlf_AngleMapT::operator=(mapA);
    return *this;
  }
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_ANGLE_MAP_H_
