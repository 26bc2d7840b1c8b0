// The face_detect command end to end: test models, images written by the
// kit's encoders, and the command's output, files and exit status.
#include <sys/wait.h>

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
  // Landmarks need the legacy landmarker, which this build lacks.
  const CommandRun landmarks = Command(absl::StrCat(Models(), " --landmarks ", path));
  EXPECT_EQ(landmarks.status, 1);
  EXPECT_THAT(landmarks.errors, HasSubstr("detection failed: Landmarks and classifications"));
  const CommandRun usage = Command(absl::StrCat(Models(), " --mode=slow ", path));
  EXPECT_EQ(usage.status, 2);
}

TEST_F(FaceDetectTest, TheReadmeCommandFindsTheAstronautsFace) {
  // No --models: the build's model bundle.
  const CommandRun run = Command(FK_TEST_PHOTO);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_THAT(run.output, HasSubstr("\"image\": {\"width\": 512, \"height\": 360}"));
  const size_t frame = run.output.find("\"frame\": {\"x\": ");
  ASSERT_NE(frame, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("\"frame\"", frame + 1), std::string::npos) << "one face";
  // The face lies between x 150 and 300 of the portrait.
  const int x = std::stoi(run.output.substr(frame + 15));
  EXPECT_GT(x, 150);
  EXPECT_LT(x, 300);
}

}  // namespace
