// The bridge from detected faces to the legacy face-analysis library: it
// refines each face's detector keypoints into the named landmarks with head
// pose, and scores attributes such as smiling and closed eyes.
//
// The landmarker loads one landmark module (a vde_LandmarkerModule,
// vfr_VdeLandmarker or vfr_VbfLandmarker, whose output graph it sets to the
// 36 landmark types of its built-in face graph)
// and up to twenty attribute modules, each from its file bytes or path. Per
// face it puts the image and a graph of the face's landmarks into a legacy
// data carrier, runs the landmark module and then every attribute module in
// attribute-name order, and replaces the face's landmarks with the refined
// ones, sets tilt, pan and roll and appends one attribute per approving
// attribute module (its confidence; the age for "age").
//
//   ASSIGN_OR_RETURN(std::unique_ptr<FaceSdkLandmarker> landmarker,
//                    FaceSdkLandmarker::CreateFromOptions(options));
//   RETURN_IF_ERROR(landmarker->Process(gray, width, height, &faces));
//
// Errors are statuses: INVALID_ARGUMENT for unusable images, INTERNAL for a
// face without six landmarks, a landmark module that does not approve a face
// and every error of the legacy library (module files that cannot be read or
// hold no module, failing modules). A legacy error carries what the library
// says of the cause in one line, and the file it arose in, without the
// library's class names and function signatures: "The legacy module F does
// not load: File not found".
// Faces processed before an error keep their results. Used by one thread at
// a time.
#ifndef VISION_HUMAN_SENSING_FACE_DETECTOR_FACE_SDK_LANDMARKER_H_
#define VISION_HUMAN_SENSING_FACE_DETECTOR_FACE_SDK_LANDMARKER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "util/task/status.h"
#include "util/task/statusor.h"
#include "vision/human_sensing/face_detector/face.pb.h"
#include "vision/human_sensing/face_detector/face_sdk_landmarker_options.pb.h"

class vtk_DCR;
class vtk_GeneralModule;

namespace human_sensing {

class FaceSdkLandmarker {
 public:
  // Keypoints a face must bring.
  static constexpr int kMinLandmarks = 6;
  // The largest width and height accepted.
  static constexpr int kMaxImageSize = 32768;

  // A landmarker with its modules loaded, or the failure of Initialize.
  static util::StatusOr<std::unique_ptr<FaceSdkLandmarker>> CreateFromOptions(
      const FaceSdkLandmarkerOptions& options);

  FaceSdkLandmarker(const FaceSdkLandmarker&) = delete;
  FaceSdkLandmarker& operator=(const FaceSdkLandmarker&) = delete;
  virtual ~FaceSdkLandmarker();

  // Starts the legacy library (once per process) and loads the modules the
  // options name. All of them, with every file they name, are read as one
  // read of the legacy library: its limits (objects and bytes built, bytes
  // read, named files loaded; zendrik_legacy/ert/ReadBudget.h) bound them
  // together, and past one the library's error is returned, saying that the
  // limit is for all of them and naming the files read so far.
  util::Status Initialize(const FaceSdkLandmarkerOptions& options);

  // Packed 8-bit gray pixels.
  virtual util::Status Process(const uint8_t* pixels, int width, int height, Faces* faces);
  // Gray (1 byte per pixel), RGB (3) or RGBA (4) pixels, rows `stride` bytes
  // apart. Colour images are used as their gray.
  virtual util::Status Process(const uint8_t* pixels, int width, int height, int bytes_per_pixel,
                               int stride, Faces* faces);
  util::Status ProcessGray(const uint8_t* pixels, int width, int height, int stride, Faces* faces);
  util::Status ProcessRGB(const uint8_t* pixels, int width, int height, int stride, Faces* faces);
  util::Status ProcessRGBA(const uint8_t* pixels, int width, int height, int stride, Faces* faces);
  // The faces on a carrier that already holds their image.
  util::Status Process(vtk_DCR* data_carrier, Faces* faces);

 private:
  FaceSdkLandmarker();

  // A module from `bytes` when there are any, else from `path` when it is
  // set; otherwise the slot stays empty.
  static void MaybeAddModule(const std::string& path, const std::string& bytes,
                             std::unique_ptr<vtk_GeneralModule>* module_slot);
  // `running` names the module at work, for a failure's message.
  util::Status ProcessFaces(vtk_DCR* data_carrier, Faces* faces, const std::string** running);

  std::unique_ptr<vtk_GeneralModule> landmark_module_;
  // Each module's file, or what it is when it was given as bytes, by
  // attribute name ("" for the landmark module).
  std::map<std::string, std::string> module_names_;
  // By attribute name (byte order, also the order of processing).
  std::map<std::string, std::unique_ptr<vtk_GeneralModule>> attribute_modules_;
};

}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_FACE_DETECTOR_FACE_SDK_LANDMARKER_H_
