/*
 * Gives egr_Graphics its class id and the rectangle form of a bitmap draw. It also lets an
 * egr_GraphicsPtr take a generic object pointer, with the type check done by ebs_assignTypedPtr
 * against the egr_Graphics row.
 */
#include "vision/zendrik_legacy/egr/Graphics.h"

#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/egr/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/Rect.h"

const ebs_ClassId& egr_Graphics::pid() const { return egr_classIdArrG[0x5]; }

void egr_Graphics::blit(const ets_IntRect& targetA, const egr_Bitmap& bitmapA,
                        const ets_IntRect& sourceA) const {
  // Each width and height is max minus min. A target from (2, 3) to (10, 7) is drawn at (2, 3)
  // with size 8 x 4, and the source is scaled into it.
  drawBitmap(targetA.vecMinE.xE, targetA.vecMinE.yE, targetA.vecMaxE.xE - targetA.vecMinE.xE,
             targetA.vecMaxE.yE - targetA.vecMinE.yE, bitmapA, sourceA.vecMinE.xE,
             sourceA.vecMinE.yE, sourceA.vecMaxE.xE - sourceA.vecMinE.xE,
             sourceA.vecMaxE.yE - sourceA.vecMinE.yE);
}

egr_GraphicsPtr& egr_GraphicsPtr::operator=(const ebs_ObjectPtr& ptrA) {
  // Row 0x5 is egr_Graphics's own id; the type name is passed for ebs_assignTypedPtr's messages.
  ebs_assignTypedPtr(*this, ptrA, egr_classIdArrG[0x5], "egr_GraphicsPtr");
  return *this;
}
