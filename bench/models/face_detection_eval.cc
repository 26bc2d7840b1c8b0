// face_detection_eval: how well the kit finds faces in real photos, beside
// OpenCV's Haar frontal-face cascade and dlib's frontal HOG detector on the
// same pixels in the same run.
//
//   face_detection_eval --photos=DIR --truth=FILE [--draw=DIR] [--models=DIR]
//                       [--mode=fast|accurate] [--gray] [--details]
//                       [--min_face_sizes=F,G,...] [--tracking] [--frames=N]
//                       [--pan=P]
//
// FILE holds one line per face, "image x y w h" (the face's box in the
// stored pixels, image a path below DIR), and a line with the image alone
// for a photo without faces; '#' starts a comment. A line "turn image D"
// (D 90, 180 or 270) says that the photo is stored turned and must be
// turned D degrees clockwise to stand upright, as a photo album records it
// outside the file: every detector then runs on the upright pixels, and
// that photo's face boxes are given in them. Every detector's boxes
// are matched one to one with the true faces of their photo, best overlap
// first, where the intersection over union reaches 0.3; a box left over is a
// false hit, also when it lies on a face that another box matched (such
// faces are counted apart). The table gives recall, false hits, precision,
// recall by face width (below 40, 40 to 100, above 100 pixels) and the
// median offset of a matched box's centre from the true centre, in face
// widths (right) and heights (down). The kit runs through the public
// TSQFaceDetector at each smallest face of --min_face_sizes (default its
// default 0.1, and 0.02), on the build's model bundle (or that of --models)
// and on the same bundle with the float network (unquantised); the last
// lines count the faces the bundle finds at the first size and loses at
// each other. With --gray the kit gets the photos in gray, which its gray
// networks take. --mode=accurate runs the kit in its accurate mode (the
// default is fast).
// With --tracking the kit runs with tracking on, on the engine that
// TSQFaceDetector makes for those options, each photo on a new detector
// (a new tracker), as face_detect runs one photo. --frames=N films every
// photo as a clip of N camera frames 1/30 s apart, the camera panning P
// pixels (--pan, default 1; 0 holds it still) right and down a frame:
// frame k shows the photo from (kP, kP), all frames (width - (N - 1)P) x
// (height - (N - 1)P); the true faces move with it, and a face less than
// half inside a frame is not counted in it. Every frame is scored. With tracking, a clip runs on one detector, so faces are
// tracked from frame to frame; without it every frame is a still image.
// With N above 1 only the kit runs.
// With --draw, DIR receives a copy of every photo (of a clip, its last
// frame) with the true faces (white), the kit's boxes at the first size
// (green), dlib's with upsampling (blue) and the Haar cascade's (red).
// --details prints, per photo and detector in the table's order, the faces
// found, the true faces and the false hits (of all frames of a clip).
//
// bench/models/face_eval/fetch-photos assembles the photos; truth.txt
// beside it holds their faces.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/parse.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_replace.h"
#include "api/tsq_face_detector.h"
#include "api/vnt_face_detector.h"
#include "dlib/image_processing/frontal_face_detector.h"
#include "dlib/image_transforms.h"
#include "file/base/path.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"
#include "models/bundle/testing/test_photo.h"
#include "opencv2/core.hpp"
#include "opencv2/objdetect.hpp"
#include "platform/dispatch/dispatch.h"
#include "platform/host/host.h"
#include "platform/host/vnt.h"
#include "vision/sarvell/engines/face_detector.h"

ABSL_FLAG(std::string, photos, "", "Directory of the photos.");
ABSL_FLAG(std::string, truth, "", "File of the true faces.");
ABSL_FLAG(std::string, draw, "", "Directory for copies of the photos with the boxes drawn.");
ABSL_FLAG(bool, details, false, "Print every detector's faces found and false hits per photo.");
ABSL_FLAG(std::string, models, models::testing::ModelBundleDir(), "The kit's model bundle.");
ABSL_FLAG(bool, gray, false, "Hand the kit the photos in gray (its gray network).");
ABSL_FLAG(std::string, mode, "fast", "The kit's performance mode: fast or accurate.");
ABSL_FLAG(std::vector<std::string>, min_face_sizes, std::vector<std::string>({"0.1", "0.02"}),
          "The kit's smallest face sizes, one row each.");
ABSL_FLAG(bool, tracking, false, "Run the kit with tracking on, a new detector per photo.");
ABSL_FLAG(int, frames, 1, "Film every photo as a clip of this many frames of a slow pan.");
ABSL_FLAG(int, pan, 1, "Pixels the camera of a clip moves right and down a frame.");

namespace {

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};

double Iou(const Box& a, const Box& b) {
  const double iw = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const double ih = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  if (iw <= 0 || ih <= 0) return 0;
  const double inter = iw * ih;
  return inter / (a.w * a.h + b.w * b.h - inter);
}

struct Photo {
  std::string name;
  std::vector<Box> faces;
  int turn = 0;  // degrees clockwise to upright
};

// The photos of the truth file, in its order.
std::vector<Photo> ReadTruth(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::vector<Photo> photos;
  std::map<std::string, size_t> index;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string name;
    if (!(fields >> name)) continue;
    int turn = 0;
    const bool turned = name == "turn";
    if (turned && !(fields >> name >> turn && (turn == 90 || turn == 180 || turn == 270))) {
      std::fprintf(stderr, "%s: bad line: %s\n", path.c_str(), line.c_str());
      std::exit(2);
    }
    auto [it, added] = index.emplace(name, photos.size());
    if (added) photos.push_back({name, {}});
    if (turned) {
      photos[it->second].turn = turn;
      continue;
    }
    Box box;
    if (fields >> box.x >> box.y >> box.w >> box.h) {
      photos[it->second].faces.push_back(box);
    } else if (!fields.eof()) {
      std::fprintf(stderr, "%s: bad line: %s\n", path.c_str(), line.c_str());
      std::exit(2);
    }
  }
  return photos;
}

struct Pixels {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> gray;  // the kit's integer luma
};

// The photo's pixels turned `turn` degrees clockwise.
std::optional<Pixels> ReadPhoto(const std::string& path, int turn) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  WImageBufferC<unsigned char, 4> image;
  if (!in || !SandboxedIfPossibleWImageIO::DecodeImage(bytes.str(), &image)) return std::nullopt;
  const int w = image.Width(), h = image.Height();
  const bool sideways = turn == 90 || turn == 270;
  Pixels pixels;
  pixels.width = sideways ? h : w;
  pixels.height = sideways ? w : h;
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      // The stored pixel that lands on (x, y) of the upright picture.
      const int sx = turn == 90 ? y : turn == 180 ? w - 1 - x : turn == 270 ? w - 1 - y : x;
      const int sy = turn == 90 ? h - 1 - x : turn == 180 ? h - 1 - y : turn == 270 ? x : y;
      const uint8_t* p = image.Row(sy) + 4 * sx;
      pixels.rgba.insert(pixels.rgba.end(), p, p + 4);
      pixels.gray.push_back(
          static_cast<uint8_t>((19595 * p[0] + 38469 * p[1] + 7471 * p[2] + 32768) >> 16));
    }
  }
  return pixels;
}

// The window of `pixels` from (x, y), `width` x `height` pixels.
Pixels Window(const Pixels& pixels, int x, int y, int width, int height) {
  Pixels window;
  window.width = width;
  window.height = height;
  for (int row = y; row < y + height; ++row) {
    const size_t first = static_cast<size_t>(row) * pixels.width + x;
    window.rgba.insert(window.rgba.end(), pixels.rgba.begin() + 4 * first,
                       pixels.rgba.begin() + 4 * (first + width));
    window.gray.insert(window.gray.end(), pixels.gray.begin() + first,
                       pixels.gray.begin() + first + width);
  }
  return window;
}

// The faces of `faces` seen in the window from (x, y), `width` x `height`
// pixels, in its coordinates: cut to it, and only those at least half
// inside.
std::vector<Box> FacesInWindow(const std::vector<Box>& faces, int x, int y, int width,
                               int height) {
  std::vector<Box> seen;
  for (const Box& face : faces) {
    Box cut;
    cut.x = std::max(face.x - x, 0.0);
    cut.y = std::max(face.y - y, 0.0);
    cut.w = std::min(face.x + face.w - x, double(width)) - cut.x;
    cut.h = std::min(face.y + face.h - y, double(height)) - cut.y;
    if (cut.w > 0 && cut.h > 0 && 2 * cut.w * cut.h >= face.w * face.h) seen.push_back(cut);
  }
  return seen;
}

// ---- Detectors ----

// The boxes found in a photo, or in frame `frame` of a clip (frame 0 starts
// a clip).
using Detector = std::function<std::vector<Box>(const Pixels&, int frame)>;

TSQFaceDetectorOptions KitOptions(double min_face_size) {
  TSQFaceDetectorOptions options;
  options.setMinFaceSize(min_face_size);
  options.setPerformanceMode(absl::GetFlag(FLAGS_mode) == "accurate"
                                 ? TSQFaceDetectorPerformanceModeAccurate
                                 : TSQFaceDetectorPerformanceModeFast);
  options.setTrackingEnabled(absl::GetFlag(FLAGS_tracking));
  return options;
}

// The kit on the model bundle in `models`, its detector made once, every
// photo or frame a still image.
Detector Kit(const std::string& models, double min_face_size) {
  TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, models);
  // Detectors are kept by options, whatever bundle they loaded.
  TSQFaceDetector::clearFaceDetectorInstances();
  TSQFaceDetectorOptions options = KitOptions(min_face_size);
  const std::shared_ptr<TSQFaceDetector> detector =
      TSQFaceDetector::faceDetectorWithOptions(&options);
  return [detector](const Pixels& pixels, int) {
    auto image = std::make_shared<TSQVisionImage>(
        absl::GetFlag(FLAGS_gray) ? CGImage::CreateGray(pixels.width, pixels.height, pixels.gray)
                                  : CGImage::CreateRGBA(pixels.width, pixels.height, pixels.rgba));
    std::optional<TSQFaceArray> faces;
    bool done = false;
    detector->processImage(image, [&](std::optional<TSQFaceArray> found, platform::ErrorPtr) {
      faces = std::move(found);
      done = true;
    });
    platform::dispatch::RunMainQueueUntil([&] { return done; }, absl::InfiniteDuration());
    std::vector<Box> boxes;
    if (!faces.has_value()) {
      std::fprintf(stderr, "the kit's detection failed\n");
      return boxes;
    }
    for (const std::shared_ptr<TSQFace>& face : *faces) {
      const CGRect frame = CGRectStandardize(face->frame());
      boxes.push_back({frame.origin.x, frame.origin.y, frame.size.width, frame.size.height});
    }
    return boxes;
  };
}

// The kit with tracking on, on the engine that TSQFaceDetector makes for the
// same options, fed the frames of a clip 1/30 s apart (the public API stamps
// a frame with the time it arrives); every clip on a new engine, so that no
// track outlives its clip.
Detector TrackingKit(const std::string& models, double min_face_size) {
  TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, models);
  const sarvell::FaceDetectorOptions options =
      TESSELOx_VNTFaceDetector::clientOptionsFromDetectorOptions(
          TSQFaceDetector::nonContourDetectorOptions(KitOptions(min_face_size)));
  auto engine = std::make_shared<std::unique_ptr<sarvell::FaceDetector>>();
  return [options, engine](const Pixels& pixels, int frame) {
    std::vector<Box> boxes;
    if (frame == 0) {
      auto created = sarvell::FaceDetector::CreateFromOptions(options);
      if (!created.ok()) {
        std::fprintf(stderr, "cannot make the kit's engine: %s\n",
                     std::string(created.status().message()).c_str());
        std::exit(2);
      }
      *engine = std::move(created).value();
    }
    const bool gray = absl::GetFlag(FLAGS_gray);
    sarvell::ImageMetadata metadata;
    metadata.set_width(pixels.width);
    metadata.set_height(pixels.height);
    metadata.set_color_space(gray ? sarvell::GRAY : sarvell::RGBA);
    metadata.set_timestamp_us(int64_t{frame} * 1000000 / 30);
    sarvell::FaceDetectionResult result;
    const util::Status status = (*engine)->DetectFrame(
        gray ? pixels.gray.data() : pixels.rgba.data(), metadata, &result);
    if (!status.ok()) {
      std::fprintf(stderr, "the kit's detection failed: %s\n",
                   std::string(status.message()).c_str());
      return boxes;
    }
    for (const human_sensing::Face& face : result.faces().face()) {
      const human_sensing::Face::BoundingBox& box = face.bounding_box();
      boxes.push_back({box.x1(), box.y1(), box.x2() - box.x1(), box.y2() - box.y1()});
    }
    return boxes;
  };
}

Detector Haar() {
  auto cascade = std::make_shared<cv::CascadeClassifier>();
  if (!cascade->load(FK_HAAR_FRONTAL_FACE)) {
    std::fprintf(stderr, "cannot load %s\n", FK_HAAR_FRONTAL_FACE);
    std::exit(2);
  }
  return [cascade](const Pixels& pixels, int) {
    const cv::Mat gray(pixels.height, pixels.width, CV_8UC1,
                       const_cast<uint8_t*>(pixels.gray.data()));
    std::vector<cv::Rect> found;
    cascade->detectMultiScale(gray, found);
    std::vector<Box> boxes;
    for (const cv::Rect& r : found) boxes.push_back({double(r.x), double(r.y), double(r.width),
                                                     double(r.height)});
    return boxes;
  };
}

Detector Dlib(int upsample) {
  auto detector = std::make_shared<dlib::frontal_face_detector>(dlib::get_frontal_face_detector());
  return [detector, upsample](const Pixels& pixels, int) {
    dlib::array2d<unsigned char> image(pixels.height, pixels.width);
    std::copy(pixels.gray.begin(), pixels.gray.end(), image.begin());
    double scale = 1;
    for (int i = 0; i < upsample; ++i) {
      dlib::pyramid_up(image);
      scale *= 2;
    }
    std::vector<Box> boxes;
    for (const dlib::rectangle& r : (*detector)(image)) {
      boxes.push_back({r.left() / scale, r.top() / scale, r.width() / scale, r.height() / scale});
    }
    return boxes;
  };
}

// ---- Matching and the table ----

struct Tally {
  int faces = 0, found = 0, false_hits = 0, doubled = 0;
  int size_faces[3] = {0, 0, 0}, size_found[3] = {0, 0, 0};
  std::vector<double> dx, dy;
  std::vector<bool> matched;  // per true face of all photos, in order
};

int SizeClass(const Box& face) { return face.w < 40 ? 0 : face.w <= 100 ? 1 : 2; }

void Match(const std::vector<Box>& truth, const std::vector<Box>& boxes, Tally* tally) {
  struct Pair {
    double iou;
    size_t face, box;
  };
  std::vector<Pair> pairs;
  for (size_t f = 0; f < truth.size(); ++f) {
    for (size_t b = 0; b < boxes.size(); ++b) {
      const double iou = Iou(truth[f], boxes[b]);
      if (iou >= 0.3) pairs.push_back({iou, f, b});
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return a.iou > b.iou; });
  std::vector<int> face_box(truth.size(), -1);
  std::vector<bool> box_used(boxes.size(), false);
  for (const Pair& p : pairs) {
    if (face_box[p.face] >= 0 || box_used[p.box]) continue;
    face_box[p.face] = static_cast<int>(p.box);
    box_used[p.box] = true;
  }
  std::vector<bool> doubled(truth.size(), false);
  for (const Pair& p : pairs) {
    if (!box_used[p.box]) doubled[p.face] = true;
  }
  for (size_t f = 0; f < truth.size(); ++f) {
    const Box& face = truth[f];
    ++tally->faces;
    ++tally->size_faces[SizeClass(face)];
    tally->doubled += doubled[f];
    tally->matched.push_back(face_box[f] >= 0);
    if (face_box[f] < 0) continue;
    const Box& box = boxes[static_cast<size_t>(face_box[f])];
    ++tally->found;
    ++tally->size_found[SizeClass(face)];
    tally->dx.push_back((box.x + box.w / 2 - face.x - face.w / 2) / face.w);
    tally->dy.push_back((box.y + box.h / 2 - face.y - face.h / 2) / face.h);
  }
  tally->false_hits += static_cast<int>(std::count(box_used.begin(), box_used.end(), false));
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Percent(int part, int whole) {
  return whole == 0 ? "-" : absl::StrFormat("%.1f%%", 100.0 * part / whole);
}

// ---- Drawing ----

void DrawBox(WImageBufferC<unsigned char, 3>* image, const Box& box, const uint8_t colour[3],
             int inset) {
  const int x0 = static_cast<int>(box.x) + inset, y0 = static_cast<int>(box.y) + inset;
  const int x1 = static_cast<int>(box.x + box.w) - inset;
  const int y1 = static_cast<int>(box.y + box.h) - inset;
  const auto paint = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= image->Width() || y >= image->Height()) return;
    std::copy(colour, colour + 3, image->Row(y) + 3 * x);
  };
  for (int x = x0; x <= x1; ++x) {
    paint(x, y0);
    paint(x, y1);
  }
  for (int y = y0; y <= y1; ++y) {
    paint(x0, y);
    paint(x1, y);
  }
}

void Draw(const Pixels& pixels, const std::vector<std::pair<std::vector<Box>, const uint8_t*>>& sets,
          const std::string& path) {
  WImageBufferC<unsigned char, 3> image;
  if (!image.TryAllocate(pixels.width, pixels.height)) return;
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      std::copy_n(&pixels.rgba[4 * (static_cast<size_t>(y) * pixels.width + x)], 3,
                  image.Row(y) + 3 * x);
    }
  }
  int inset = 0;
  for (const auto& [boxes, colour] : sets) {
    for (const Box& box : boxes) DrawBox(&image, box, colour, inset);
    ++inset;
  }
  std::string encoded;
  if (!SandboxedIfPossibleWImageIO::EncodeImage(image, "png", 90, &encoded)) return;
  std::ofstream(path, std::ios::binary).write(encoded.data(),
                                              static_cast<std::streamsize>(encoded.size()));
}

}  // namespace

int main(int argc, char** argv) {
  absl::ParseCommandLine(argc, argv);
  const std::string photo_dir = absl::GetFlag(FLAGS_photos);
  const std::string draw_dir = absl::GetFlag(FLAGS_draw);
  if (photo_dir.empty() || absl::GetFlag(FLAGS_truth).empty()) {
    std::fprintf(stderr, "usage: face_detection_eval --photos=DIR --truth=FILE [--draw=DIR] [--models=DIR]\n");
    return 2;
  }
  if (absl::GetFlag(FLAGS_mode) != "fast" && absl::GetFlag(FLAGS_mode) != "accurate") {
    std::fprintf(stderr, "face_detection_eval: --mode is fast or accurate\n");
    return 2;
  }
  std::vector<double> min_face_sizes;
  for (const std::string& text : absl::GetFlag(FLAGS_min_face_sizes)) {
    double size = 0;
    if (!absl::SimpleAtod(text, &size) || !(size > 0)) {
      std::fprintf(stderr, "face_detection_eval: --min_face_sizes holds positive numbers\n");
      return 2;
    }
    min_face_sizes.push_back(size);
  }
  const int frames = absl::GetFlag(FLAGS_frames), pan = absl::GetFlag(FLAGS_pan);
  if (min_face_sizes.empty() || frames < 1 || frames > 100 || pan < 0 || pan > 10) {
    std::fprintf(stderr, "face_detection_eval: --min_face_sizes names a size, --frames is 1 to "
                         "100, --pan 0 to 10\n");
    return 2;
  }
  const std::vector<Photo> photos = ReadTruth(absl::GetFlag(FLAGS_truth));
  const std::string models = absl::GetFlag(FLAGS_models);
  const std::string float_models = models::testing::FloatModelBundleDir();
  if (float_models.empty()) {
    std::fprintf(stderr, "cannot write the float model bundle\n");
    return 2;
  }

  struct Entry {
    std::string name;
    Detector detect;
    const uint8_t* colour;  // null: not drawn
  };
  static constexpr uint8_t kGreen[3] = {0, 255, 0}, kBlue[3] = {40, 80, 255},
                           kRed[3] = {255, 0, 0}, kWhite[3] = {255, 255, 255};
  const bool tracking = absl::GetFlag(FLAGS_tracking);
  const auto kit = tracking ? TrackingKit : Kit;
  const char* const kit_name = tracking ? "kit, tracking" : "kit";
  std::vector<Entry> entries;
  for (const double size : min_face_sizes) {
    entries.push_back({absl::StrFormat("%s (min face %g)", kit_name, size), kit(models, size),
                       entries.empty() ? kGreen : nullptr});
  }
  for (const double size : min_face_sizes) {
    entries.push_back({absl::StrFormat("%s, float network (min face %g)", kit_name, size),
                       kit(float_models, size), nullptr});
  }
  if (frames == 1) {
    entries.push_back({"OpenCV Haar", Haar(), kRed});
    entries.push_back({"dlib HOG, upsample 0", Dlib(0), nullptr});
    entries.push_back({"dlib HOG, upsample 1", Dlib(1), kBlue});
  }
  std::vector<Tally> tallies(entries.size());
  int with_faces = 0, without = 0, true_faces = 0;
  for (const Photo& photo : photos) {
    const std::optional<Pixels> pixels =
        ReadPhoto(file::JoinPath(photo_dir, photo.name), photo.turn);
    if (!pixels.has_value()) {
      std::fprintf(stderr, "cannot read %s below %s (run fetch-photos first)\n",
                   photo.name.c_str(), photo_dir.c_str());
      return 2;
    }
    const int width = pixels->width - (frames - 1) * pan;
    const int height = pixels->height - (frames - 1) * pan;
    if (width < 1 || height < 1) {
      std::fprintf(stderr, "%s is too small for %d frames\n", photo.name.c_str(), frames);
      return 2;
    }
    (photo.faces.empty() ? without : with_faces) += 1;
    true_faces += static_cast<int>(photo.faces.size());
    const std::vector<Tally> before = tallies;
    std::vector<std::pair<std::vector<Box>, const uint8_t*>> drawn;
    std::optional<Pixels> shown;
    for (int frame = 0; frame < frames; ++frame) {
      const int offset = frame * pan;
      const std::vector<Box> truth = FacesInWindow(photo.faces, offset, offset, width, height);
      shown = frames == 1 ? *pixels : Window(*pixels, offset, offset, width, height);
      drawn = {{truth, kWhite}};
      for (size_t e = 0; e < entries.size(); ++e) {
        const std::vector<Box> boxes = entries[e].detect(*shown, frame);
        Match(truth, boxes, &tallies[e]);
        if (entries[e].colour != nullptr) drawn.push_back({boxes, entries[e].colour});
      }
    }
    std::string details = photo.name + ":";
    for (size_t e = 0; e < entries.size(); ++e) {
      absl::StrAppend(&details, " ", tallies[e].found - before[e].found, "/",
                      tallies[e].faces - before[e].faces, " +",
                      tallies[e].false_hits - before[e].false_hits, ";");
    }
    if (absl::GetFlag(FLAGS_details)) std::printf("%s\n", details.c_str());
    if (!draw_dir.empty()) {
      Draw(*shown, drawn,
           file::JoinPath(draw_dir, absl::StrReplaceAll(photo.name, {{"/", "_"}}) + ".png"));
    }
  }

  std::printf("%d photos with %d faces, %d photos without faces", with_faces, true_faces,
              without);
  if (frames > 1) {
    std::printf("; %d frames each (pan %d), %d faces in them", frames, pan, tallies[0].faces);
  }
  std::printf("\n\n");
  std::printf("| detector | recall | false hits | precision | faces with two boxes | "
              "recall < 40 px | 40-100 px | > 100 px | median centre offset (w, h) |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (size_t e = 0; e < entries.size(); ++e) {
    const Tally& t = tallies[e];
    std::printf("| %s | %s (%d) | %d | %s | %d | %s | %s | %s | %+.3f, %+.3f |\n",
                entries[e].name.c_str(), Percent(t.found, t.faces).c_str(), t.found,
                t.false_hits, Percent(t.found, t.found + t.false_hits).c_str(), t.doubled,
                Percent(t.size_found[0], t.size_faces[0]).c_str(),
                Percent(t.size_found[1], t.size_faces[1]).c_str(),
                Percent(t.size_found[2], t.size_faces[2]).c_str(), Median(t.dx), Median(t.dy));
  }
  std::printf("\n");
  for (size_t other = 1; other < min_face_sizes.size(); ++other) {
    int lost = 0;
    for (size_t f = 0; f < tallies[0].matched.size(); ++f) {
      lost += tallies[0].matched[f] && !tallies[other].matched[f];
    }
    std::printf("Faces the kit finds at %g and loses at %g: %d\n", min_face_sizes[0],
                min_face_sizes[other], lost);
  }
  return 0;
}
