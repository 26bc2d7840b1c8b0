/*
 * Tests the model resolvers and descriptor checks with in-memory descriptors and, where bytes
 * matter, a loader that records the paths it reads. The cases pin the default file name for each
 * resolver and mode, and show that only the SSD detector and anchor files can be renamed. They
 * also show that the presence, not the content, of model_bytes and model_dir decides validation,
 * and that outputs stay untouched when nothing is resolved.
 */
#include "vision/sarvell/engines/face_detector_model_resolver.h"

#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace sarvell {
namespace {

// A descriptor with only model_dir set, the form used for file-backed models throughout these
// tests.
ModelDescriptor InDirectory(const std::string& dir) {
  ModelDescriptor descriptor;
  descriptor.set_model_dir(dir);
  return descriptor;
}

TEST(ModelResolverTest, ValidationAsksForBytesOrDirectoryByPresence) {
  const util::Status missing = ValidateModelDescriptor(ModelDescriptor());
  EXPECT_EQ(missing.code(), absl::StatusCode::kInternal);
  EXPECT_EQ(missing.message(), "Model bytes or path must be provided.");
  ModelDescriptor file_name_only;
  file_name_only.set_model_file_name("x.tflite");
  // model_file_name alone is neither bytes nor a directory, so validation fails.
  EXPECT_FALSE(ValidateModelDescriptor(file_name_only).ok());

  ModelDescriptor empty_bytes;
  empty_bytes.set_model_bytes("");
  // Fields that are set but empty count as present.
  EXPECT_TRUE(ValidateModelDescriptor(empty_bytes).ok());
  EXPECT_TRUE(ValidateModelDescriptor(InDirectory("")).ok());
}

TEST(ModelResolverTest, FileNamesStayInsideTheModelDirectory) {
  const struct {
    const char* name;
    bool inside;
  } cases[] = {
      {"sub/x.tflite", true}, {"sub/../../x.tflite", false}, {"/etc/passwd", false}, {"", false},
  };
  for (const auto& c : cases) {
    ModelDescriptor descriptor = InDirectory("/res");
    descriptor.set_model_file_name(c.name);
    const util::Status status = CheckModelFileName(descriptor);
    EXPECT_EQ(status.ok(), c.inside) << c.name;
    if (!c.inside) {
      EXPECT_EQ(status.code(), absl::StatusCode::kInvalidArgument);
      // The message quotes the name and the descriptor's directory exactly as they were given.
      EXPECT_EQ(status.message(), absl::StrCat("The model file name '", c.name,
                                               "' leaves the model directory '/res'."));
    }
  }
  // A descriptor with no model_file_name passes.
  EXPECT_TRUE(CheckModelFileName(InDirectory("/res")).ok());
}

TEST(ModelResolverTest, SsdDetectorFilesByColourAndMode) {
  struct Case {
    bool rgb;
    ModeType mode;
    const char* path;
  };
  const Case cases[] = {
      {false, ACCURATE, "/res/fssd_100_8bit_gray_v1.tflite"},
      {false, FAST, "/res/fssd_25_8bit_gray_v1.tflite"},
      {false, MODE_TYPE_UNKNOWN, "/res/fssd_25_8bit_gray_v1.tflite"},
      {true, ACCURATE, "/res/fssd_100_8bit_v1.tflite"},
      {true, FAST, "/res/fssd_25_8bit_v1.tflite"},
  };
  FaceSsdConfig config;
  *config.mutable_rgb_detector_model() = InDirectory("/res");
  *config.mutable_gray_detector_model() = InDirectory("/res");
  for (const Case& c : cases) {
    // bytes starts out non-empty, which shows that with no descriptor bytes and no loader
    // ResolveModel writes nothing.
    std::string bytes = "untouched", path;
    ResolveSsdDetectorModel(config, c.rgb, c.mode, ModelLoader(), &bytes, &path);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(bytes, "untouched") << "no bytes and no loader leave the bytes alone";
  }
  // Without a directory the path is the bare file name.
  FaceSsdConfig bare;
  // The gray descriptor has no model_dir, so the joined path is the default file name alone.
  bare.mutable_gray_detector_model()->set_model_bytes("");
  std::string bytes, path;
  ResolveSsdDetectorModel(bare, false, FAST, ModelLoader(), &bytes, &path);
  EXPECT_EQ(path, "fssd_25_8bit_gray_v1.tflite");
}

TEST(ModelResolverTest, FileNameRenamesOnlyTheSsdFiles) {
  ModelDescriptor renamed = InDirectory("/res");
  renamed.set_model_file_name("mine.bin");
  FaceSsdConfig config;
  *config.mutable_rgb_detector_model() = renamed;
  *config.mutable_anchor_model() = renamed;
  std::string bytes, path;
  ResolveSsdDetectorModel(config, true, ACCURATE, ModelLoader(), &bytes, &path);
  EXPECT_EQ(path, "/res/mine.bin");
  // A null bytes pointer is accepted only by the anchor resolver; here only the path is checked.
  ResolveSsdAnchorModel(config, ModelLoader(), nullptr, &path);
  EXPECT_EQ(path, "/res/mine.bin");

  using Resolver = void (*)(const ModelDescriptor&, const ModelLoader&, std::string*,
                            std::string*);
  // The same renamed descriptor passed to each fixed-name resolver still yields that resolver's
  // default file, which shows model_file_name is ignored.
  const std::pair<Resolver, const char*> fixed[] = {
      {&ResolveContourModel, "/res/contours.tfl"},
      {&ResolveSelfieModel, "/res/corvadeface.tfl"},
      {&ResolveLandmarkerModel, "/res/LMprec_600.emd"},
      {&ResolveLandmarkerLeftEyeClosedModel, "/res/BCLlefteyeclosed_200.emd"},
      {&ResolveLandmarkerRightEyeClosedModel, "/res/BCLrighteyeclosed_200.emd"},
      {&ResolveLandmarkerJoyModel, "/res/BCLjoy_200.emd"},
  };
  for (const auto& [resolve, expected] : fixed) {
    resolve(renamed, ModelLoader(), &bytes, &path);
    EXPECT_EQ(path, expected);
  }
  // Tracker files follow the mode, not the rename.
  ResolveSsdTrackerModel(renamed, FAST, ModelLoader(), &bytes, &path);
  EXPECT_EQ(path, "/res/MFT_fssd_fastgray.pb");
  ResolveSsdTrackerModel(renamed, ACCURATE, ModelLoader(), &bytes, &path);
  EXPECT_EQ(path, "/res/MFT_fssd_accgray.pb");
}

TEST(ModelResolverTest, BytesWinOverTheLoaderButEmptyBytesLoad) {
  std::vector<std::string> loaded;
  const ModelLoader loader = [&loaded](const std::string& path, std::string* out) {
    loaded.push_back(path);
    *out = "read:" + path;
    return true;
  };
  ModelDescriptor with_bytes = InDirectory("/res");
  with_bytes.set_model_bytes("model");
  std::string bytes, path;
  ResolveSelfieModel(with_bytes, loader, &bytes, &path);
  EXPECT_EQ(bytes, "model");
  // The path is written even though the bytes come from the descriptor and the loader is never
  // called.
  EXPECT_EQ(path, "/res/corvadeface.tfl") << "a path comes with the bytes";
  EXPECT_TRUE(loaded.empty());

  ModelDescriptor empty_bytes = InDirectory("/res");
  empty_bytes.set_model_bytes("");
  // Empty bytes fall through to the loader, which is called once with the joined path.
  ResolveSelfieModel(empty_bytes, loader, &bytes, &path);
  EXPECT_EQ(bytes, "read:/res/corvadeface.tfl");
  EXPECT_THAT(loaded, testing::ElementsAre("/res/corvadeface.tfl"));
}

TEST(ModelResolverTest, AnchorsWithoutDescriptorLeaveTheOutputsAlone) {
  std::string bytes = "b", path = "p";
  // A loader that would succeed is supplied, yet without an anchor descriptor neither output
  // changes.
  ResolveSsdAnchorModel(FaceSsdConfig(), [](const std::string&, std::string*) { return true; },
                        &bytes, &path);
  EXPECT_EQ(bytes, "b");
  EXPECT_EQ(path, "p");
  FaceSsdConfig config;
  *config.mutable_anchor_model() = InDirectory("/a");
  ResolveSsdAnchorModel(config, ModelLoader(), &bytes, &path);
  EXPECT_EQ(path, "/a/fssd_anchors_v1.pb");
  // With a descriptor but no loader and no descriptor bytes, the path is set and the bytes keep
  // their old value.
  EXPECT_EQ(bytes, "b");
}

}  // namespace
}  // namespace sarvell
