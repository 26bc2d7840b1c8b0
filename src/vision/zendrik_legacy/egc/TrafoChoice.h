// The choice of the transform that turns an image into cue images of a Gabor
// cue class. Every Gabor cue answers createTrafo() through egc_createTrafo.
//
// | cue class (or derived) | precision | transform                         |
// | egc_AbsCue             | 0         | egc_AbsPyrTrf, sub-pixel off      |
// | egc_AbsCue             | 1         | egc_AbsHomTrf                     |
// | egc_AbsCue             | 2         | egc_AbsPyrTrf, sub-pixel on       |
// | egc_APhCue             | 0         | egc_APhPyrTrf                     |
// | egc_APhCue             | 1         | egc_APhHomTrf                     |
// | either                 | any other | egc_APhSpcTrf                     |
//
// The transform is created through the class registry and gets a copy of the
// Gabor parameters; the frequency-domain transforms prepare their kernels on
// first use. Any other cue class raises ert_Error.
#ifndef VISION_ZENDRIK_LEGACY_EGC_TRAFO_CHOICE_H_
#define VISION_ZENDRIK_LEGACY_EGC_TRAFO_CHOICE_H_

#include "vision/zendrik_legacy/ebs/ObjectPtr.h"
#include "vision/zendrik_legacy/egc/GaborParam.h"

ebs_ObjectPtr egc_createTrafo(const ebs_ClassId& cueCidA, const egc_GaborParam& gaborParamA,
                              int32 precisionA);

#endif  // VISION_ZENDRIK_LEGACY_EGC_TRAFO_CHOICE_H_
