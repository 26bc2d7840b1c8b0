// Legacy module files for tests of the landmarker bridge and the public
// detector. No trained module exists; these give the mechanics with values a
// test can work out by hand:
// - the landmark module: a vde_LandmarkerModule whose refiner is an empty
//   local detector sequence (the face graph stays as the detector gave it)
//   with a two-point pose estimator;
// - an attribute module: a vcl_BinClassifierModule over a vlf_BinClassifier
//   whose 4 x 4 cascade rejects every window at stage 3 of 5 with
//   confidence 6 (stage base 0.5: 1.5 a window, whatever the image), and
//   whose logistic operator maps that to 1 / (1 + e^-(1.5 factor + offset)).
#ifndef VISION_HUMAN_SENSING_FACE_DETECTOR_TESTING_LEGACY_TEST_MODULES_H_
#define VISION_HUMAN_SENSING_FACE_DETECTOR_TESTING_LEGACY_TEST_MODULES_H_

#include <string>

class ebs_Object;

namespace human_sensing {
namespace testing {

// Nodes added to a module's model graphs (the landmark module's two pose
// models, an attribute module's reference): countA nodes with ids from 1000
// on, spread over a few units around the face, and with twinEveryA above 0
// every twinEveryA-th of them a second node of one of the six keypoints
// instead.
struct ExtraNodes {
  int countA = 0;
  int twinEveryA = 0;
};

// An object's record in the legacy binary (binaryA) or text encoding, as its
// own writer writes it.
std::string RecordOf(const ebs_Object& objectA, bool binaryA);

// The module records in the legacy binary (binaryA) or text encoding.
std::string LandmarkModuleRecord(bool binaryA, ExtraNodes extraA = {});
std::string AttributeModuleRecord(float factorA, float offsetA, bool binaryA,
                                  ExtraNodes extraA = {});

// 1 / (1 + e^-(1.5 factor + offset)): what AttributeModuleRecord's module
// answers for any face.
double AttributeModuleValue(float factorA, float offsetA);

// The four module files under the names the engine looks for
// ("LMprec_600.emd", "BCLjoy_200.emd", "BCLlefteyeclosed_200.emd",
// "BCLrighteyeclosed_200.emd") into a directory; the attribute factors and
// offsets of kJoy, kLeftEyeClosed and kRightEyeClosed. False when a file
// cannot be written.
struct AttributeSetting {
  float factor;
  float offset;
};
inline constexpr AttributeSetting kJoy = {1, 0};
inline constexpr AttributeSetting kLeftEyeClosed = {1, -1};
inline constexpr AttributeSetting kRightEyeClosed = {2, 0};
bool WriteLegacyTestModules(const std::string& directoryA);

}  // namespace testing
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_FACE_DETECTOR_TESTING_LEGACY_TEST_MODULES_H_
