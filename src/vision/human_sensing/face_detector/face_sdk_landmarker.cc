/*
 * Adapts a legacy face library to refine the landmarks of faces that have already been found.
 * Initialize loads one landmark module and any attribute modules named in the options, all under a
 * single read budget. It also hands the landmark module a built-in face graph. Each Process call
 * puts the image into a data carrier. For every face it seeds the carrier with that face's
 * landmarks, runs the landmark module, and replaces the landmarks with the refined set and pose.
 * It then runs each attribute module to add attributes. Legacy exceptions become INTERNAL statuses
 * whose messages name the module that was loading or running, so CreateFromOptions must succeed
 * before any Process call.
 */
#include "vision/human_sensing/face_detector/face_sdk_landmarker.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "absl/strings/strip.h"
#include "util/task/contrib/status_macros/ret_check.h"
#include "util/task/status_macros.h"
#include "vision/human_sensing/face_detector/legacy_failure.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ReadGuards.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/vde/LandmarkerModule.h"
#include "vision/zendrik_legacy/vfr/VbfLandmarker.h"
#include "vision/zendrik_legacy/vfr/VdeLandmarker.h"
#include "vision/zendrik_legacy/vtk/DCR.h"
#include "vision/zendrik_legacy/vtk/Init.h"
#include "vision/zendrik_legacy/vtk/Module.h"

namespace human_sensing {
namespace {

// The landmark types read back from the landmark module's output graph.
constexpr int kLandmarkTypes[] = {0,   1,   2,   3,   4,   5,   6,   9,   10,  11,  12,  13,  45,
                                  43,  44,  200, 220, 221, 222, 223, 224, 225, 226, 227, 300, 302,
                                  240, 241, 242, 243, 304, 305, 312, 314, 315, 316, 238, 239, 15000};

// The face graph, in model units, whose node ids are the landmark types the
// landmark module reports: the module maps it onto each refined face.
constexpr char kInterpGraph[] = R"(
egp_SpatialGraph 1.01
raw tag = "" spatial tag = ""
principal mat = ets_Float3DMat ( ( 1.0, 0, 0 ), ( 0, 1.0, 0 ), ( 0, 0, 1.0 ) )
nodes:
  id =    0 bf = 0X80000000 pos = ( -5.0, -3.177315, -0.4474745 )
  id =    1 bf = 0X80000000 pos = ( 5.0, -3.177315, -0.4474745 )
  id =    2 bf = 0X80000000 pos = ( -8.36514, -5.56351, 0.4776685 )
  id =    3 bf = 0X80000000 pos = ( -2.43272, -5.60, -2.40386 )
  id =    4 bf = 0X80000000 pos = ( 2.43272, -5.60, -2.40386 )
  id =    5 bf = 0X80000000 pos = ( 8.36514, -5.56351, 0.4776685 )
  id =    6 bf = 0X80000000 pos = ( 0.0, -3.47146, -2.54396 )
  id =    9 bf = 0X80000000 pos = ( 0.0, 2.28714, -5.48724 )
  id =   10 bf = 0X80000000 pos = ( 0.0, 5.90017, -3.13789 )
  id =   11 bf = 0X80000000 pos = ( 0.0, 9.3753, -2.39816 )
  id =   12 bf = 0X80000000 pos = ( -3.93427, 7.361065, -0.435856 )
  id =   13 bf = 0X80000000 pos = ( 3.93427, 7.361065, -0.435856 )
  id =   43 bf = 0X80000000 pos = ( 2.74076, 3.1106, -1.62735 )
  id =   44 bf = 0X80000000 pos = ( -2.74076, 3.1106, -1.62735 )
  id =   45 bf = 0X80000000 pos = ( 0.0, 7.51918, -2.38129 )
  id =  200 bf = 0X80000000 pos = ( 0.0, 3.83027, -3.17579 )
  id =  220 bf = 0X80000000 pos = ( -5.00995, -3.88355, -1.1196 )
  id =  221 bf = 0X80000000 pos = ( -3.000405, -3.11514, -0.4064035 )
  id =  222 bf = 0X80000000 pos = ( -5.004425, -2.518725, -0.5289635 )
  id =  223 bf = 0X80000000 pos = ( -6.999275, -3.163285, 0.475166 )
  id =  224 bf = 0X80000000 pos = ( 5.00995, -3.88355, -1.1196 )
  id =  225 bf = 0X80000000 pos = ( 6.999275, -3.163285, 0.475166 )
  id =  226 bf = 0X80000000 pos = ( 5.004425, -2.518725, -0.5289635 )
  id =  227 bf = 0X80000000 pos = ( 3.000405, -3.11514, -0.4064035 )

# the cheek centres 238 and 239 are derived from nodes 12, 13, 223 and 225
  id =  238 bf = 0X80000000 pos = ( -7.0, 7.36, 0.4 )
  id =  239 bf = 0X80000000 pos = ( 7.0, 7.36, 0.4 )

  id =  240 bf = 0X80000000 pos = ( -11.3781, 1.71328, 11.9256 )
  id =  241 bf = 0X80000000 pos = ( 11.3781, 1.71328, 11.9256 )

# the ear-top nodes 242 and 243 are derived from nodes 240 and 241 (tragus)
  id =  242 bf = 0X80000000 pos = ( -12.5, -3.5, 14.5 )
  id =  243 bf = 0X80000000 pos = ( 12.5, -3.5, 14.5 )

  id =  300 bf = 0X80000000 pos = ( -5.435245, -6.804355, -1.624195 )
  id =  302 bf = 0X80000000 pos = ( 5.435245, -6.804355, -1.624195 )
  id =  312 bf = 0X80000000 pos = ( 0.0, -5.72429, -2.77928 )
  id =  314 bf = 0X80000000 pos = ( 0.0, 13.8714, -0.972013 )
  id =  315 bf = 0X80000000 pos = ( -10.2846, 8.14403, 7.846965 )
  id =  316 bf = 0X80000000 pos = ( 10.2846, 8.14403, 7.846965 )
end_of_nodes
)";
// sizeof counts the terminating NUL, hence the -1; Initialize passes this same length to the
// stream, so any edit to the graph text must update this number.
static_assert(sizeof(kInterpGraph) - 1 == 2619, "the built-in face graph's text");

// The attribute modules: name, file path and file bytes in the options.
struct AttributeModule {
  // The attribute's name, used as its key in attribute_modules_ and module_names_ and reported as
  // the attribute's name on each face.
  const char* name;
  // Pointer to the options accessor that returns this module's file path; an empty path means no
  // file.
  const std::string& (FaceSdkLandmarkerOptions::*file)() const;
  // Pointer to the options accessor that returns this module's bytes; when these are non-empty
  // they are read in place of the file.
  const std::string& (FaceSdkLandmarkerOptions::*bytes)() const;
};

// Builds one table entry from a bare token: the token becomes the name string, and the accessors
// are <token>_module_file and <token>_module_bytes.
#define FACE_SDK_ATTRIBUTE(name)                                               \
  {                                                                            \
#name, &FaceSdkLandmarkerOptions::name##_module_file,                      \
        &FaceSdkLandmarkerOptions::name##_module_bytes                         \
  }

// Initialize walks this table once; ProcessFaces treats "female" and "age" specially when it
// reports their values.
const AttributeModule kAttributeModules[] = {
    FACE_SDK_ATTRIBUTE(left_eye_closed), FACE_SDK_ATTRIBUTE(right_eye_closed),
    FACE_SDK_ATTRIBUTE(joy),             FACE_SDK_ATTRIBUTE(age),
    FACE_SDK_ATTRIBUTE(sorrow),          FACE_SDK_ATTRIBUTE(anger),
    FACE_SDK_ATTRIBUTE(surprise),        FACE_SDK_ATTRIBUTE(glasses),
    FACE_SDK_ATTRIBUTE(dark_glasses),    FACE_SDK_ATTRIBUTE(female),
    FACE_SDK_ATTRIBUTE(beard),           FACE_SDK_ATTRIBUTE(mouth_open),
    FACE_SDK_ATTRIBUTE(eyes_closed),     FACE_SDK_ATTRIBUTE(frontal_gaze),
    FACE_SDK_ATTRIBUTE(under_exposed),   FACE_SDK_ATTRIBUTE(blurred),
    FACE_SDK_ATTRIBUTE(headwear),        FACE_SDK_ATTRIBUTE(long_hair),
    FACE_SDK_ATTRIBUTE(quality),         FACE_SDK_ATTRIBUTE(non_human),
};

#undef FACE_SDK_ATTRIBUTE

// Runs work (which may throw the legacy library's errors); an error becomes
// an INTERNAL status whose message `describe` makes of what the error says.
template <class Work, class Describe>
util::Status LegacyStatus(Work&& work, Describe&& describe) {
  // Only vtk_Error and ert_Error are caught; any other exception passes through to the caller.
  try {
    return work();
  } catch (const vtk_Error& error) {
    // The error's message is turned into a LegacyFailure by UserFacingFailure, and describe then
    // builds the status text from it.
    return util::InternalError(describe(UserFacingFailure(error.msg())));
  } catch (const ert_Error& error) {
    return util::InternalError(describe(UserFacingFailure(error.msg())));
  }
}

// The file, when one is named, and the cause.
std::string FileAndCause(const LegacyFailure& failure) {
  // For example, file "m.vtk" with cause "x" gives "m.vtk: x"; with an empty file the result is
  // just "x".
  return failure.file.empty() ? failure.cause : absl::StrCat(failure.file, ": ", failure.cause);
}

template <class Work>
util::Status LegacyStatus(Work&& work) {
  // Default description: the file and cause, with no module context.
  return LegacyStatus(std::forward<Work>(work), FileAndCause);
}

// What names a module in messages: its file, or what it is when it was
// given as bytes (which win over the file, as they do when it is read).
std::string ModuleName(const std::string& file, const std::string& bytes, absl::string_view what) {
  // For example, with non-empty bytes and what "landmark", this gives "the landmark module given
  // as bytes"; otherwise it is the path, which is empty if neither was given.
  return bytes.empty() ? file : absl::StrCat("the ", what, " module given as bytes");
}

// A module that does not load, named by the file the library was reading.
std::string ModuleFailure(const LegacyFailure& failure) {
  // With no file known, only the cause can be reported.
  if (failure.file.empty()) return absl::StrCat("A legacy module does not load: ", failure.cause);
  // The cause may name the file again: "F is 3072 MiB, above ...",
  // "(File 'F') File not found", "parse error in file 'F', line 3: ...",
  // "... bytes of data (reading 'F')".
  if (absl::StartsWith(failure.cause, failure.file)) {
    // For example, with file "F" and cause "F is 3072 MiB, above ...", this gives "The legacy
    // module F is 3072 MiB, above ...".
    return absl::StrCat("The legacy module ", failure.cause);
  }
  const std::string quoted = absl::StrCat("'", failure.file, "'");
  const std::string cause = absl::StrReplaceAll(
      failure.cause, {{absl::StrCat("(File ", quoted, ") "), ""},
                      {absl::StrCat(" in file ", quoted, ", line"), " in line"},
                      {absl::StrCat(" in file ", quoted, ":"), ":"},
                      {absl::StrCat(" (reading ", quoted, ")"), ""}});
  return absl::StrCat("The legacy module ", failure.file, " does not load: ", cause);
}

// Pixels the gray, RGB and RGBA paths can read.
util::Status ValidateImage(const uint8_t* pixels, int width, int height, int bytes_per_pixel,
                           int stride) {
  if (pixels == nullptr) return util::InvalidArgumentError("The image has no pixels.");
  // Zero or negative dimensions are rejected before any row arithmetic.
  if (width <= 0 || height <= 0) {
    return util::InvalidArgumentError(
        absl::StrFormat("Invalid image size: %d x %d.", width, height));
  }
  // The product is taken in 64 bits so a wide image cannot overflow int. For example, width 100 at
  // 3 bytes needs a stride of at least 300; a negative stride always fails.
  if (static_cast<int64_t>(stride) < static_cast<int64_t>(width) * bytes_per_pixel) {
    return util::InvalidArgumentError(absl::StrFormat(
        "Row stride %d is shorter than a row of %d pixels of %d bytes.", stride, width,
        bytes_per_pixel));
  }
  return util::OkStatus();
}

// Runs a module over the carrier; the carrier becomes its output.
void Run(vtk_GeneralModule& module, vtk_DCR& data_carrier) {
  (data_carrier >> module) >> data_carrier;
}

}  // namespace

FaceSdkLandmarker::FaceSdkLandmarker() = default;

// Releases every attribute module before the landmark module, so this order holds whatever order
// the members are declared in.
FaceSdkLandmarker::~FaceSdkLandmarker() {
  attribute_modules_.clear();
  landmark_module_.reset();
}

util::StatusOr<std::unique_ptr<FaceSdkLandmarker>> FaceSdkLandmarker::CreateFromOptions(
    const FaceSdkLandmarkerOptions& options) {
  std::unique_ptr<FaceSdkLandmarker> landmarker(new FaceSdkLandmarker());
  util::Status status = landmarker->Initialize(options);
  // Any failure is rewrapped as INTERNAL; the original code survives only as text, as in
  // "landmarker->Initialize(options) returned INVALID_ARGUMENT: ...".
  if (!status.ok()) {
    return util::InternalError(absl::StrCat("landmarker->Initialize(options) returned ",
                                            absl::StatusCodeToString(status.code()), ": ",
                                            status.message()));
  }
  return landmarker;
}

util::Status FaceSdkLandmarker::Initialize(const FaceSdkLandmarkerOptions& options) {
  // Runs inside LegacyStatus with ModuleFailure as the describer, so a thrown read error names the
  // module file; statuses the lambda itself returns pass through unchanged.
  return LegacyStatus([&]() -> util::Status {
    // Called on every Initialize, before any legacy object is built.
    vtk_init();
    // The modules and every file they name are one read with one budget:
    // data that each module's read would accept alone cannot add up to more
    // than one read's worth of time and memory. The named files load here
    // too, so that a face never reads a file: what runs is what was loaded
    // and checked, whatever happens to the files later.
    ebs_ReadScope read("all of a detector's legacy modules and the files they name",
                       ebs_ReadScope::AT_ONCE);
    // Bytes take precedence over the file, matching ModuleName's wording for messages.
    landmark_module_ = std::make_unique<vtk_GeneralModule>();
    if (!options.landmarker_module_bytes().empty()) {
      const std::string& bytes = options.landmarker_module_bytes();
      landmark_module_->read(bytes.data(), static_cast<uint32>(bytes.size()));
    } else {
      landmark_module_->read(options.landmarker_module_file().c_str());
    }
    // The empty key is reserved for the landmark module; ProcessFaces looks it up while that
    // module runs.
    module_names_[""] = ModuleName(options.landmarker_module_file(),
                                   options.landmarker_module_bytes(), "landmark");
    egp_SpatialGraph interp_graph;
    // The stream is given the graph text's length without the terminating NUL, the same length the
    // static_assert pins.
    esm_InMemStream in(kInterpGraph, sizeof(kInterpGraph) - 1, esm_IO_ASCII);
    interp_graph.read(in);
    epi_Module& module = landmark_module_->module();
    // Exactly three module kinds can receive the face graph; any other kind is refused here,
    // before any attribute module is read.
    if (auto* landmarker = dynamic_cast<vde_LandmarkerModule*>(&module)) {
      landmarker->sdkGraph(interp_graph);
    } else if (auto* vde_landmarker = dynamic_cast<vfr_VdeLandmarker*>(&module)) {
      vde_landmarker->sdkGraph(interp_graph);
    } else if (auto* vbf_landmarker = dynamic_cast<vfr_VbfLandmarker*>(&module)) {
      vbf_landmarker->sdkGraph(interp_graph);
    } else {
      return util::InternalError(absl::StrFormat(
          "The landmark module %s is a '%s'; a vde_LandmarkerModule, vfr_VdeLandmarker or "
          "vfr_VbfLandmarker is required.",
          options.landmarker_module_bytes().empty() ? options.landmarker_module_file()
                                                    : "given as bytes",
          module.pid().name()));
    }
    // Every table name gets a map slot even when it has no module, leaving a null entry that
    // ProcessFaces skips; only loaded modules get a display name.
    for (const AttributeModule& attribute : kAttributeModules) {
      std::unique_ptr<vtk_GeneralModule>& slot = attribute_modules_[attribute.name];
      // Leaves the slot null when both the file and the bytes are empty.
      MaybeAddModule((options.*attribute.file)(), (options.*attribute.bytes)(), &slot);
      if (slot != nullptr) {
        module_names_[attribute.name] = ModuleName((options.*attribute.file)(),
                                                   (options.*attribute.bytes)(), attribute.name);
      }
    }
    return util::OkStatus();
  }, ModuleFailure);
}

// Bytes win over the path, and with neither the slot is left as it was. If read throws, the slot
// is never assigned, so it keeps its previous value.
void FaceSdkLandmarker::MaybeAddModule(const std::string& path, const std::string& bytes,
                                       std::unique_ptr<vtk_GeneralModule>* module_slot) {
  if (!bytes.empty()) {
    auto module = std::make_unique<vtk_GeneralModule>();
    module->read(bytes.data(), static_cast<uint32>(bytes.size()));
    *module_slot = std::move(module);
  } else if (!path.empty()) {
    auto module = std::make_unique<vtk_GeneralModule>();
    module->read(path.c_str());
    *module_slot = std::move(module);
  }
}

util::Status FaceSdkLandmarker::Process(const uint8_t* pixels, int width, int height,
                                        Faces* faces) {
  // Single-channel overload: one byte per pixel with tightly packed rows, so the stride equals the
  // width.
  return Process(pixels, width, height, 1, width, faces);
}

util::Status FaceSdkLandmarker::Process(const uint8_t* pixels, int width, int height,
                                        int bytes_per_pixel, int stride, Faces* faces) {
  // Null or empty faces succeed at once, before the pixels, size or pixel format are checked.
  if (faces == nullptr || faces->face_size() == 0) return util::OkStatus();
  // Size limits are enforced before the format dispatch, so every path sees bounded dimensions.
  RET_CHECK(width <= kMaxImageSize);
  RET_CHECK(height <= kMaxImageSize);
  switch (bytes_per_pixel) {
    case 4:
      return ProcessRGBA(pixels, width, height, stride, faces);
    case 3:
      return ProcessRGB(pixels, width, height, stride, faces);
    case 1:
      return ProcessGray(pixels, width, height, stride, faces);
    default:
      return util::InvalidArgumentError(
          absl::StrFormat("Unsupported bytes_per_pixel value: %d", bytes_per_pixel));
  }
}

util::Status FaceSdkLandmarker::ProcessGray(const uint8_t* pixels, int width, int height,
                                            int stride, Faces* faces) {
  RETURN_IF_ERROR(ValidateImage(pixels, width, height, 1, stride));
  vtk_DCR data_carrier;
  RETURN_IF_ERROR(LegacyStatus([&] {
    // The library call runs under LegacyStatus so a thrown error becomes a status instead of
    // escaping.
    data_carrier.putImage(pixels, width, height, vtk_GRAY_BYTE, stride);
    return util::OkStatus();
  }));
  return Process(&data_carrier, faces);
}

util::Status FaceSdkLandmarker::ProcessRGB(const uint8_t* pixels, int width, int height,
                                           int stride, Faces* faces) {
  RETURN_IF_ERROR(ValidateImage(pixels, width, height, 3, stride));
  vtk_DCR data_carrier;
  RETURN_IF_ERROR(LegacyStatus([&] {
    // Three-byte pixels go to the carrier through putRGBInGrayscaleImage with the caller's stride.
    data_carrier.putRGBInGrayscaleImage(pixels, width, height, stride);
    return util::OkStatus();
  }));
  return Process(&data_carrier, faces);
}

util::Status FaceSdkLandmarker::ProcessRGBA(const uint8_t* pixels, int width, int height,
                                            int stride, Faces* faces) {
  RETURN_IF_ERROR(ValidateImage(pixels, width, height, 4, stride));
  // Packed RGB buffer with no row padding; its size is computed in size_t so width * height * 3
  // cannot overflow int.
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // Source rows advance by the caller's stride; output rows advance by exactly width * 3 bytes.
    const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    uint8_t* out = rgb.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      // Copies the first three bytes of each four-byte pixel and drops the fourth. For example, R0
      // G0 B0 A0 R1 G1 B1 A1 becomes R0 G0 B0 R1 G1 B1.
      out[3 * x] = row[4 * x];
      out[3 * x + 1] = row[4 * x + 1];
      out[3 * x + 2] = row[4 * x + 2];
    }
  }
  // The repacked buffer has no padding, so its stride is 3 * width.
  return ProcessRGB(rgb.data(), width, height, 3 * width, faces);
}

util::Status FaceSdkLandmarker::Process(vtk_DCR* data_carrier, Faces* faces) {
  RET_CHECK(data_carrier != nullptr);
  RET_CHECK(faces != nullptr);
  RET_CHECK(landmark_module_ != nullptr);
  // Points at the display name of the module that is currently running, or is null between runs;
  // ProcessFaces sets it, and the describer below reads it.
  const std::string* running = nullptr;
  return LegacyStatus([&] { return ProcessFaces(data_carrier, faces, &running); },
                      [&](const LegacyFailure& failure) {
                        // A failure outside any module run, such as building the graph or reading
                        // outputs, gets no module context.
                        if (running == nullptr) return FileAndCause(failure);
                        return absl::StrCat("The legacy module ", *running,
                                            " fails on a face: ", FileAndCause(failure));
                      });
}

util::Status FaceSdkLandmarker::ProcessFaces(vtk_DCR* data_carrier, Faces* faces,
                                             const std::string** running) {
  // Faces are updated in place and in order, so if a later face fails, the earlier faces keep
  // their new landmarks and attributes.
  for (Face& face : *faces->mutable_face()) {
    // Each face must arrive with at least kMinLandmarks landmarks to seed the module.
    RET_CHECK(face.landmark_size() >= kMinLandmarks);
    egp_SpatialGraph graph;
    for (const Face::Landmark& landmark : face.landmark()) {
      // Each input landmark becomes a graph node whose id is the landmark type, which matches the
      // node ids of the built-in face graph.
      egp_SpatialNode& node = graph.addNode();
      node.id(landmark.type());
      node.position(ets_Float3DVec(landmark.x(), landmark.y(), landmark.z()));
    }
    epi_CommonDCR& carrier = data_carrier->dcr();
    // One carrier serves every face, so the previous face's detection slots are cleared before the
    // new graph is set.
    epi_CommonDCR::detectionReset(carrier.slotSet());
    carrier.set(epi_MAIN_SPATIAL_GRAPH, graph);
    *running = &module_names_[""];
    // Each module's output replaces the carrier's contents, so later reads see the newest result.
    Run(*landmark_module_, *data_carrier);
    *running = nullptr;
    // An unapproved landmark result fails the whole call, unlike an unapproved attribute result.
    RET_CHECK(data_carrier->approved());

    // The input landmarks are discarded. The new list holds only the types in kLandmarkTypes that
    // the module reports, in that table's order, and types it does not report are skipped.
    face.clear_landmark();
    for (int type : kLandmarkTypes) {
      float x = 0, y = 0, z = 0;
      if (!data_carrier->getNodePosition(type, &x, &y, &z)) continue;
      Face::Landmark* landmark = face.add_landmark();
      landmark->set_type(static_cast<Face::Landmark::Type>(type));
      landmark->set_x(x);
      landmark->set_y(y);
      landmark->set_z(z);
    }
    float tilt = 0, pan = 0, roll = 0;
    // Pose is written only when the carrier has angles; otherwise any existing tilt, pan and roll
    // stay untouched.
    if (data_carrier->getPoseAngles(&tilt, &pan, &roll)) {
      face.set_tilt(tilt);
      face.set_pan(pan);
      face.set_roll(roll);
    }

    for (auto& [name, module] : attribute_modules_) {
      // Skips names whose options gave neither a file nor bytes.
      if (module == nullptr) continue;
      *running = &module_names_[name];
      Run(*module, *data_carrier);
      *running = nullptr;
      // An unapproved attribute is left out without error, and the next module still runs.
      if (!data_carrier->approved()) continue;
      Face::Attribute* attribute = face.add_attribute();
      attribute->set_name(name);
      // "female" is reported as confidence under its own type, "age" comes from age(), and every
      // other attribute is a free-form confidence.
      if (name == "female") {
        attribute->set_type(Face::Attribute::FEMALE);
        attribute->set_value(data_carrier->confidence());
      } else if (name == "age") {
        attribute->set_type(Face::Attribute::AGE);
        attribute->set_value(data_carrier->age());
      } else {
        attribute->set_type(Face::Attribute::FREE_FORM);
        attribute->set_value(data_carrier->confidence());
      }
    }
  }
  return util::OkStatus();
}

}  // namespace human_sensing
