// haar_face_detect: OpenCV's Haar frontal-face cascade as a command, the peer
// of face_detect when both are timed as whole processes (start-up, cascade
// or model loading, image reading and one detection):
//
//   haar_face_detect [--min_face_size=F] IMAGE
//
// IMAGE is any file OpenCV reads. The cascade searches the gray image with
// OpenCV's default scale step and neighbour count, on one thread; with
// --min_face_size it ignores faces narrower than F times the image width,
// as face_detect's option of that name does. The faces go to standard
// output as JSON, in face_detect's "frame" form. Exit status: 0 when
// detection ran, 1 when the image or the cascade cannot be read, 2 for a
// bad command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "opencv2/core.hpp"
#include "opencv2/core/utility.hpp"
#include "opencv2/imgcodecs.hpp"
#include "opencv2/imgproc.hpp"
#include "opencv2/objdetect.hpp"

namespace {

constexpr char kUsage[] = "usage: haar_face_detect [--min_face_size=F] IMAGE\n";
constexpr char kMinFaceSizeFlag[] = "--min_face_size=";

}  // namespace

int main(int argc, char** argv) {
  double min_face_size = 0;
  std::string image_path;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kMinFaceSizeFlag, std::strlen(kMinFaceSizeFlag)) == 0) {
      char* end = nullptr;
      min_face_size = std::strtod(argv[i] + std::strlen(kMinFaceSizeFlag), &end);
      if (*end != '\0' || !(min_face_size >= 0 && min_face_size <= 1)) {
        std::fprintf(stderr, "haar_face_detect: --min_face_size must be 0 to 1\n");
        return 2;
      }
    } else if (image_path.empty() && argv[i][0] != '-') {
      image_path = argv[i];
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (image_path.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  cv::setNumThreads(1);
  const cv::Mat image = cv::imread(image_path, cv::IMREAD_GRAYSCALE);
  if (image.empty()) {
    std::fprintf(stderr, "haar_face_detect: cannot read %s\n", image_path.c_str());
    return 1;
  }
  cv::CascadeClassifier cascade;
  if (!cascade.load(FK_HAAR_FRONTAL_FACE)) {
    std::fprintf(stderr, "haar_face_detect: cannot read the cascade %s\n", FK_HAAR_FRONTAL_FACE);
    return 1;
  }
  const int min_width = static_cast<int>(min_face_size * image.cols);
  std::vector<cv::Rect> faces;
  cascade.detectMultiScale(image, faces, 1.1, 3, 0, cv::Size(min_width, min_width));
  std::printf("{\n  \"image\": {\"width\": %d, \"height\": %d},\n  \"faces\": [", image.cols,
              image.rows);
  for (size_t i = 0; i < faces.size(); ++i) {
    std::printf("%s\n    {\"frame\": {\"x\": %d, \"y\": %d, \"width\": %d, \"height\": %d}}",
                i == 0 ? "" : ",", faces[i].x, faces[i].y, faces[i].width, faces[i].height);
  }
  std::printf("%s]\n}\n", faces.empty() ? "" : "\n  ");
  return 0;
}
