// vlf_configure: changes a gray cascade feature by a short command text, so
// that model files can derive variants of a trained feature (mirrored,
// turned, with fewer stages, with another pose) without storing them.
//
// The text is a sequence of commands, each ended by ';'. Blanks and tabs are
// removed first (other white space stays), so keywords and numbers are
// matched without them; keywords are case-sensitive:
//   mirror hor;            left-right mirror          mirror(0)
//   mirror ver;            upside-down mirror         mirror(90)
//   mirror vert;           the same
//   specs roll = <deg>;    the specs' roll only, whole degrees
//   roll <deg>;            turns the feature          roll(angle)
//   active stages = all;   resetActiveStages()
//   active stages = <n>;   activeStages(n)
//   clip stages = <n>;     activeStages(stages() - n)
//   specs pan = <deg>;     the specs' pan, whole degrees
//   specs tilt = <deg>;    the specs' tilt, whole degrees
// An empty text, or one of blanks and tabs only, changes nothing. A text
// that does not end with ';' raises ert_Error before anything is applied; a
// command that matches no keyword raises ert_Error after the commands before
// it have been applied, and so does a roll by an angle that is not a multiple
// of 90 from -270 to 270. Errors of the feature's own operations pass
// through.
#ifndef VISION_ZENDRIK_LEGACY_VLF_CONFIGURE_H_
#define VISION_ZENDRIK_LEGACY_VLF_CONFIGURE_H_

#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/vlf/Feature.h"

void vlf_configure(vlf_Feature& featureA, const ebs_String& commandA);

#endif  // VISION_ZENDRIK_LEGACY_VLF_CONFIGURE_H_
