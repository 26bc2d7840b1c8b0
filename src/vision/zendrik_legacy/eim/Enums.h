// The enumerations of the image module that streams store by name: the
// pixel averaging of the background tone-down, the component of a stereo
// image, the camera presets, the compression of the gray image's record and
// the kind of a background suppressor.
// Each converts to and from its names exactly (case-sensitive); a value
// without a name, or a word that is no name, raises ert_Error and leaves the
// target unchanged. The stream forms write the bare name and read one word.
#ifndef VISION_ZENDRIK_LEGACY_EIM_ENUMS_H_
#define VISION_ZENDRIK_LEGACY_EIM_ENUMS_H_

#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

enum eim_PixelAvgType : int32 { eim_PixelAvgBackground = 0, eim_PixelAvgNodes = 1 };
enum eim_StereoComponent : int32 { eim_LeftImage = 1, eim_RightImage = 2 };
enum eim_CameraType : int32 {
  eim_CameraDetect = 0,
  eim_SingleRobotics = 1,
  eim_SingleSonySetup1 = 2,
  eim_StereoSonySetup1 = 3
};
enum eim_CompressionType : int32 { eim_UNCOMPRESSED = 1, eim_4x4_PATCH = 2 };
enum eim_BackgrSupprType : int32 { eim_TONE_DOWN_BCK_SPP = 1 };

ebs_String& operator<<(ebs_String& stringA, eim_PixelAvgType valueA);
const ebs_String& operator>>(const ebs_String& stringA, eim_PixelAvgType& valueA);
ebs_String ebs_string(eim_PixelAvgType valueA);
esm_OutStream& operator<<(esm_OutStream& outA, eim_PixelAvgType valueA);
esm_InStream& operator>>(esm_InStream& inA, eim_PixelAvgType& valueA);

ebs_String& operator<<(ebs_String& stringA, eim_StereoComponent valueA);
const ebs_String& operator>>(const ebs_String& stringA, eim_StereoComponent& valueA);
ebs_String ebs_string(eim_StereoComponent valueA);
esm_OutStream& operator<<(esm_OutStream& outA, eim_StereoComponent valueA);
esm_InStream& operator>>(esm_InStream& inA, eim_StereoComponent& valueA);

ebs_String& operator<<(ebs_String& stringA, eim_CameraType valueA);
const ebs_String& operator>>(const ebs_String& stringA, eim_CameraType& valueA);
ebs_String eim_string(eim_CameraType valueA);
esm_OutStream& operator<<(esm_OutStream& outA, eim_CameraType valueA);
esm_InStream& operator>>(esm_InStream& inA, eim_CameraType& valueA);

ebs_String& operator<<(ebs_String& stringA, eim_CompressionType valueA);
const ebs_String& operator>>(const ebs_String& stringA, eim_CompressionType& valueA);
ebs_String eim_string(eim_CompressionType valueA);
esm_OutStream& operator<<(esm_OutStream& outA, eim_CompressionType valueA);
esm_InStream& operator>>(esm_InStream& inA, eim_CompressionType& valueA);

ebs_String& operator<<(ebs_String& stringA, eim_BackgrSupprType valueA);
const ebs_String& operator>>(const ebs_String& stringA, eim_BackgrSupprType& valueA);
ebs_String ebs_string(eim_BackgrSupprType valueA);
esm_OutStream& operator<<(esm_OutStream& outA, eim_BackgrSupprType valueA);
esm_InStream& operator>>(esm_InStream& inA, eim_BackgrSupprType& valueA);

#endif  // VISION_ZENDRIK_LEGACY_EIM_ENUMS_H_
