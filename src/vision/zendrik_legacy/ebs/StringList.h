// A plain list of legacy strings (not an object): wherever a class keeps a
// list of names.
#ifndef VISION_ZENDRIK_LEGACY_EBS_STRING_LIST_H_
#define VISION_ZENDRIK_LEGACY_EBS_STRING_LIST_H_

#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ert/TmplList.h"

class ebs_StringList : public ert_TmplList<ebs_String> {};

#endif  // VISION_ZENDRIK_LEGACY_EBS_STRING_LIST_H_
