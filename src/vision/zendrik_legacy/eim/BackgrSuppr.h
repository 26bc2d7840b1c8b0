// eim_BackgrSuppr (class id 0x4003): the interface of the background
// suppressors, which darken an image outside a face polygon, a border or a
// rectangle, in place or into another image (the integer arguments are the
// concrete class's). It has no fields; its record is the class header.
#ifndef VISION_ZENDRIK_LEGACY_EIM_BACKGR_SUPPR_H_
#define VISION_ZENDRIK_LEGACY_EIM_BACKGR_SUPPR_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/eim/Enums.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/ets/Polygon.h"

class eim_BackgrSuppr : public ebs_Object {
 public:
  eim_BackgrSuppr() {}
  eim_BackgrSuppr(const eim_BackgrSuppr& supprA) : ert_RefCounter(), ebs_Object(supprA) {}
  explicit eim_BackgrSuppr(const ebs_Object&) {}
  ~eim_BackgrSuppr() override {}
  void rawInit() {}

  // Copies nothing in the interface.
  virtual eim_BackgrSuppr& operator=(const eim_BackgrSuppr&) { return *this; }
  using ebs_Object::operator=;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  virtual eim_BackgrSupprType backgrSupprType() const = 0;
  // The tone decrease; not available in the interface
  // (ert_NotImplementedError).
  virtual double toneDecFactor();
  virtual void toneDecFactor(double factorA);
  virtual void suppress(eim_Image& imageA, const ets_IntPolygon& polygonA) const = 0;
  virtual void suppress(const eim_Image& imageA, const ets_IntPolygon& polygonA,
                        eim_Image& resultA) const = 0;
  virtual void suppress(eim_Image& imageA, int32 borderA) const = 0;
  virtual void suppress(const eim_Image& imageA, int32 borderA, eim_Image& resultA) const = 0;
  virtual void suppress(eim_Image& imageA, const ets_IntRect& rectA, int32 borderA) const = 0;
  virtual void suppress(const eim_Image& imageA, const ets_IntRect& rectA, int32 borderA,
                        eim_Image& resultA) const = 0;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_BACKGR_SUPPR_H_
