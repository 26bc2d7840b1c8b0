// The Jpv codec classes of the pre-cue module: vpt_JpvParam (0x42B003) and
// vpt_Jpv (0x42B004) are the vpi classes of vpi/Jpv.h under the pre-cue
// module's rows and names, with the same fields, records and streams.
#ifndef VISION_ZENDRIK_LEGACY_VPT_JPV_H_
#define VISION_ZENDRIK_LEGACY_VPT_JPV_H_

#include "vision/zendrik_legacy/vpi/Jpv.h"

struct vpt_JpvNames {
  static constexpr const char* PARAM = "vpt_JpvParam";
  static constexpr const char* CODEC = "vpt_Jpv";
  static constexpr const char* CREATE_TBL =
      "void vpt_JpvParam::createTbl( ebs_IntArr& tblA ) const";
  static constexpr const char* CREATE_INV_TBL =
      "void vpt_JpvParam::createInvTbl( ebs_IntArr& tblA ) const";
  static const ebs_ClassId& paramRow();
  static const ebs_ClassId& codecRow();
};

typedef vpi_TmplJpvParam<vpt_JpvNames> vpt_JpvParam;
typedef vpi_TmplJpv<vpt_JpvNames> vpt_Jpv;

#endif  // VISION_ZENDRIK_LEGACY_VPT_JPV_H_
