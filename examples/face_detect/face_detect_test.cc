// The face_detect command end to end: test models, images written by the
// kit's encoders, and the command's output, files and exit status.
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "api/testing/api_test_support.h"
#include "file/base/path.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "image/wimage/pgm_io.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"
#include "models/bundle/testing/test_photo.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct CommandRun {
  int status = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class FaceDetectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = api_testing::NewDirectory("face_detect");
    // 640 x 480, black with a white cell at (320, 160).
    image_.Allocate(640, 480);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640 * 3; ++x) {
        image_.Row(y)[x] = (y >= 160 && y < 176 && x >= 320 * 3 && x < 336 * 3) ? 255 : 0;
      }
    }
  }

  // Runs the command with `arguments` (and no model directory from the
  // environment).
  CommandRun Command(const std::string& arguments) {
    const std::string out = file::JoinPath(dir_, "out.txt");
    const std::string err = file::JoinPath(dir_, "err.txt");
    const std::string command = absl::StrCat("env -u VANTOR_FACE_DETECTOR_RESOURCES ",
                                             FACE_DETECT_BINARY, " ", arguments, " >", out,
                                             " 2>", err);
    CommandRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadAll(out);
    run.errors = ReadAll(err);
    return run;
  }

  std::string Models() { return absl::StrCat("--models=", models_.path()); }

  std::string dir_;
  api_testing::ScopedModelDirectory models_;
  WImageBufferC<unsigned char, 3> image_;
};

TEST_F(FaceDetectTest, PrintsThePlantedFaceAndDrawsIt) {
  std::string png;
  ASSERT_TRUE(SandboxedIfPossibleWImageIO::EncodePNG(image_, &png));
  const std::string path = file::JoinPath(dir_, "face.png");
  WriteAll(path, png);
  const std::string drawn = file::JoinPath(dir_, "drawn.png");
  const CommandRun run =
      Command(absl::StrCat(Models(), " --min_face_size=0.05 --draw=", drawn, " ", path));
  ASSERT_EQ(run.status, 0) << run.errors;
  // The RGB test model's face over the cell, with its head angles.
  EXPECT_THAT(run.output, HasSubstr("\"image\": {\"width\": 640, \"height\": 480}"));
  EXPECT_THAT(run.output,
              HasSubstr("{\"frame\": {\"x\": 316, \"y\": 152, \"width\": 32, \"height\": 32}, "
                        "\"headEulerAngleX\": "));
  EXPECT_THAT(run.output, HasSubstr("\"headEulerAngleZ\": "));
  EXPECT_THAT(run.output, Not(HasSubstr("trackingID")));

  WImageBufferC<unsigned char, 3> decoded;
  ASSERT_TRUE(SandboxedIfPossibleWImageIO::DecodeImage(ReadAll(drawn), &decoded));
  ASSERT_EQ(decoded.Width(), 640);
  const unsigned char* corner = decoded.Row(152) + 3 * 316;
  EXPECT_EQ(corner[0], 0);
  EXPECT_EQ(corner[1], 255) << "the box is drawn green";
  EXPECT_EQ(decoded.Row(0)[0], 0);

  // No face: an empty list.
  const CommandRun empty = Command(absl::StrCat(Models(), " ", path, " --min_face_size=0.5"));
  ASSERT_EQ(empty.status, 0) << empty.errors;
  EXPECT_THAT(empty.output, HasSubstr("\"faces\": []"));
}

TEST_F(FaceDetectTest, ReadsPgmThroughItsReader) {
  WImageBufferC<unsigned char, 1> gray;
  gray.Allocate(640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) gray.Row(y)[x] = image_.Row(y)[3 * x];
  }
  const std::string path = file::JoinPath(dir_, "face.pgm");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(image_wimage::EncodePGM(gray, file), nullptr);
  std::fclose(file);
  const CommandRun run = Command(absl::StrCat(Models(), " --min_face_size=0.05 ", path));
  ASSERT_EQ(run.status, 0) << run.errors;
  // The gray test model's face: no shift.
  EXPECT_THAT(run.output, HasSubstr("\"frame\": {\"x\": 312, \"y\": 152, \"width\": 32"));
}

TEST_F(FaceDetectTest, BadImagesFailWithAMessage) {
  std::string jpeg;
  ASSERT_TRUE(SandboxedIfPossibleWImageIO::EncodeJPEG(image_, 90, &jpeg));
  const std::string cut = file::JoinPath(dir_, "cut.jpg");
  WriteAll(cut, jpeg.substr(0, jpeg.size() / 2));
  const std::string text = file::JoinPath(dir_, "notes.txt");
  WriteAll(text, "not an image\n");
  const std::pair<std::string, std::string> cases[] = {
      {file::JoinPath(dir_, "missing.png"), "cannot read"},
      {text, "is not a PNG, JPEG, WebP or PGM image"},
      {cut, "is not a PNG, JPEG, WebP or PGM image"},
  };
  for (const auto& [path, message] : cases) {
    const CommandRun run = Command(absl::StrCat(Models(), " ", path));
    EXPECT_NE(run.status, 0) << path;
    EXPECT_THAT(run.errors, HasSubstr(message)) << path;
    EXPECT_EQ(run.output, "") << path;
  }
}

TEST_F(FaceDetectTest, MissingModelsAndFailuresAreExplained) {
  std::string png;
  ASSERT_TRUE(SandboxedIfPossibleWImageIO::EncodePNG(image_, &png));
  const std::string path = file::JoinPath(dir_, "face.png");
  WriteAll(path, png);
  for (const std::string& models :
       {absl::StrCat("--models=", dir_), std::string("--models=/nonexistent")}) {
    const CommandRun run = Command(absl::StrCat(models, " ", path));
    EXPECT_EQ(run.status, 2) << models;
    EXPECT_THAT(run.errors, HasSubstr("no face-detection models")) << models;
  }
  // Landmarks need the legacy landmark module, which the model directory lacks.
  const CommandRun landmarks = Command(absl::StrCat(Models(), " --landmarks ", path));
  EXPECT_EQ(landmarks.status, 1);
  EXPECT_THAT(landmarks.errors, HasSubstr("detection failed: landmarker->Initialize(options)"));
  EXPECT_THAT(landmarks.errors, HasSubstr("LMprec_600.emd"));
  EXPECT_EQ(std::count(landmarks.errors.begin(), landmarks.errors.end(), '\n'), 1)
      << landmarks.errors;
  const CommandRun usage = Command(absl::StrCat(Models(), " --mode=slow ", path));
  EXPECT_EQ(usage.status, 2);
}

// The frames the command prints, as (x, y, width, height).
std::vector<std::array<double, 4>> Frames(const std::string& output) {
  std::vector<std::array<double, 4>> frames;
  const char kFrame[] = "\"frame\": {\"x\": %lf, \"y\": %lf, \"width\": %lf, \"height\": %lf}";
  for (size_t at = output.find("\"frame\""); at != std::string::npos;
       at = output.find("\"frame\"", at + 1)) {
    std::array<double, 4> frame;
    if (std::sscanf(output.c_str() + at, kFrame, &frame[0], &frame[1], &frame[2], &frame[3]) ==
        4) {
      frames.push_back(frame);
    }
  }
  return frames;
}

// An RGB photo into an image buffer.
void ToImage(const models::testing::Photo& photo, WImageBufferC<unsigned char, 3>* rgb) {
  rgb->Allocate(photo.width, photo.height);
  for (int y = 0; y < photo.height; ++y) {
    std::copy_n(&photo.pixels[static_cast<size_t>(y) * photo.width * 3], photo.width * 3,
                rgb->Row(y));
  }
}

// Writes `photo` as PNG (colour) or PGM (gray) under `path`.
bool WritePhoto(const models::testing::Photo& photo, const std::string& path) {
  if (photo.channels == 1) {
    WImageBufferC<unsigned char, 1> gray;
    gray.Allocate(photo.width, photo.height);
    for (int y = 0; y < photo.height; ++y) {
      std::copy_n(&photo.pixels[static_cast<size_t>(y) * photo.width], photo.width, gray.Row(y));
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = image_wimage::EncodePGM(gray, file) == nullptr;
    return std::fclose(file) == 0 && written;
  }
  WImageBufferC<unsigned char, 3> rgb;
  ToImage(photo, &rgb);
  std::string png;
  if (!SandboxedIfPossibleWImageIO::EncodePNG(rgb, &png)) return false;
  WriteAll(path, png);
  return true;
}

// Without --models the command reads the build's model bundle: it finds the
// shipped portrait's face where the SSD client's two passes put it, in
// colour and in gray, upright and stored turned with its orientation, and
// nothing in a texture.
TEST_F(FaceDetectTest, FindsThePortraitsFaceWithTheModelBundle) {
  const models::testing::Photo rgb = models::testing::LoadTestPhoto();
  ASSERT_FALSE(rgb.pixels.empty());
  const models::testing::Photo gray = models::testing::ToGray(rgb);
  const struct {
    const char* name;
    models::testing::Photo upright;
    bool turned;
  } cases[] = {
      {"astronaut.png", rgb, false},  // the shipped file itself
      {"gray.pgm", gray, false},
      {"turned.png", rgb, true},
      {"turned_gray.pgm", gray, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = FK_TEST_PHOTO;
    if (c.turned || c.upright.channels == 1) {
      path = file::JoinPath(dir_, c.name);
      ASSERT_TRUE(WritePhoto(
          c.turned ? models::testing::TurnClockwise(c.upright) : c.upright, path));
    }
    const CommandRun run = Command(absl::StrCat(c.turned ? "--orientation=8 " : "", path));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_THAT(run.output, HasSubstr(c.turned ? "\"image\": {\"width\": 360, \"height\": 512}"
                                               : "\"image\": {\"width\": 512, \"height\": 360}"));
    const std::vector<std::array<double, 4>> frames = Frames(run.output);
    ASSERT_EQ(frames.size(), 1u) << run.output;
    models::testing::FoundFace face = models::testing::BestFaceOverTwoLevels(c.upright);
    // Whole pixels: a far edge may move by up to 2 pixels.
    if (c.turned) face = models::testing::TurnClockwise(face, c.upright.height);
    const double expected[4] = {face.box[0], face.box[1], face.box[2] - face.box[0],
                                face.box[3] - face.box[1]};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(frames[0][i], expected[i], i < 2 ? 2.0 : 1.0) << i;
  }

  const std::string texture = file::JoinPath(dir_, "texture.png");
  ASSERT_TRUE(WritePhoto(models::testing::Texture(512, 360), texture));
  const CommandRun none = Command(texture);
  ASSERT_EQ(none.status, 0) << none.errors;
  EXPECT_THAT(none.output, HasSubstr("\"faces\": []"));

  const CommandRun bad = Command(absl::StrCat("--orientation=9 ", FK_TEST_PHOTO));
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.errors, HasSubstr("--orientation must be 0 to 8"));
}

// A JPEG whose EXIF orientation 6 says that its pixels hold the upright
// portrait turned counter-clockwise: without flags the command searches it
// upright and reports the face in the stored pixels, as --orientation=6
// does; the flag wins over the file.
TEST_F(FaceDetectTest, AppliesAJpegsOwnOrientation) {
  models::testing::Photo stored = models::testing::LoadTestPhoto();
  ASSERT_FALSE(stored.pixels.empty());
  for (int turn = 0; turn < 3; ++turn) stored = models::testing::TurnClockwise(stored);
  WImageBufferC<unsigned char, 3> rgb;
  ToImage(stored, &rgb);
  std::string jpeg;
  ASSERT_TRUE(SandboxedIfPossibleWImageIO::EncodeJPEG(rgb, 95, &jpeg));
  // APP1 "Exif", little-endian TIFF, one IFD entry: tag 0x0112, SHORT, 1, 6.
  const std::string exif("\xFF\xE1\x00\x22"
                         "Exif\0\0II*\0\x08\0\0\0\x01\0"
                         "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0",
                         36);
  const std::string path = file::JoinPath(dir_, "portrait_orientation_6.jpg");
  WriteAll(path, jpeg.substr(0, 2) + exif + jpeg.substr(2));

  const CommandRun own = Command(path);
  ASSERT_EQ(own.status, 0) << own.errors;
  const CommandRun flagged = Command(absl::StrCat("--orientation=6 ", path));
  ASSERT_EQ(flagged.status, 0) << flagged.errors;
  const std::vector<std::array<double, 4>> frames = Frames(own.output);
  ASSERT_EQ(frames.size(), 1u) << own.output;
  EXPECT_EQ(own.output, flagged.output);
  // The face lies across the stored pixels: wider than high.
  EXPECT_GT(frames[0][2], frames[0][3]);
  const CommandRun upright = Command(absl::StrCat("--orientation=1 ", path));
  ASSERT_EQ(upright.status, 0) << upright.errors;
  EXPECT_NE(upright.output, own.output);
}

}  // namespace
