// face_detect: finds the faces in an image file and prints them as JSON.
//
//   face_detect [--mode=fast|accurate] [--landmarks] [--contours]
//               [--classifications] [--tracking] [--min_face_size=F]
//               [--orientation=N] [--models=DIR] [--draw=FILE]
//               [--max_file_mb=N] [--max_image_mb=N] IMAGE
//
// IMAGE is a PNG, JPEG, WebP or binary PGM file, a regular file of at most
// --max_file_mb MiB whose decoded pixels (4 bytes a pixel, 1 for PGM) take
// at most --max_image_mb MiB (256 and 256 unless given). A JPEG's own EXIF
// orientation says how its pixels are stored turned or mirrored; a nonzero
// --orientation (1 to 8) says it instead and wins. The faces are reported in
// the stored pixels either way.
// The models are read from DIR, or from the directory that
// VANTOR_FACE_DETECTOR_RESOURCES names, or from the model bundle installed
// with the command, or from the one the build writes, or from the one
// installed under the prefix the kit was built for.
// With --draw, a copy of the image with the face boxes (green), landmarks
// (red) and contour points (blue) is written to FILE, in the format its
// extension names: png, jpg or jpeg, webp, in any case. FILE may not be any
// file the run reads (the image, a model, a flag file, a file a legacy
// module names), by any name, nor the file behind standard output or
// standard error; a FILE that cannot be written (in a missing directory,
// a directory, FIFO or device) is refused before detection. An
// existing FILE is replaced only once the drawing is written whole, a
// symbolic link is written through and one that leads nowhere is refused;
// the faces are printed only once the drawing is written.
//
// --flagfile=F[,G...] reads more flags from files, one flag a line ("#"
// starts a comment line); each must be a regular file of at most 64 KiB, and
// at most 8 are read in all, those that flag files name included.
// --fromenv=NAME[,...] takes --NAME from the variable FLAGS_NAME, which must
// be set; --tryfromenv skips the unset ones. What they give is checked as the
// command line is.
//
// Exit status: 0 when detection ran (whether or not it found faces), 1 when
// the image or a model file cannot be read, detection fails, the drawing
// cannot be written or the faces cannot be printed, 2 for a bad command line (flag files and variables
// included, --draw naming a file the run reads or standard output's or
// standard error's file) or missing models (the
// detector models and the tracker configuration are needed by every run);
// every failure is one line on standard error, naming the file and the
// cause.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "absl/flags/commandlineflag.h"
#include "absl/flags/flag.h"
#include "absl/flags/parse.h"
#include "absl/flags/reflection.h"
#include "absl/flags/usage.h"
#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "api/tsq_face_detector.h"
#include "file/base/atomic_write.h"
#include "file/base/files_read.h"
#include "file/base/path.h"
#include "file/base/regular_file.h"
#include "image/wimage/image_file.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"
#include "platform/dispatch/dispatch.h"
#include "platform/host/host.h"
#include "platform/host/vnt.h"
#include "vision/human_sensing/face_detector/face_sdk_landmarker.h"
#include "vision/sarvell/engines/face_detector_model_resolver.h"

ABSL_FLAG(std::string, mode, "fast", "Performance mode: fast or accurate.");
ABSL_FLAG(bool, landmarks, false, "Find the ten landmarks.");
ABSL_FLAG(bool, contours, false, "Find the fifteen contours (selfie mode).");
ABSL_FLAG(bool, classifications, false, "Give smile and eye-open probabilities.");
ABSL_FLAG(bool, tracking, false,
          "Give tracking ids: the face tracker runs on the gray network and reports its own "
          "square boxes.");
ABSL_FLAG(double, min_face_size, 0.1,
          "Where the search starts, as a proportion of the image width (above 0, at most 1): the "
          "first pass scales the image so that a face this wide is about 50 pixels wide (never "
          "enlarging it, its shorter side at least 160), later passes look for larger faces. "
          "Not a filter: smaller faces the network sees are reported too.");
ABSL_FLAG(int, orientation, 0,
          "EXIF orientation of the stored pixels (1 upright, 3 turned by 180 degrees, 6 top "
          "at the left, 8 top at the right; 2, 4, 5, 7 the same mirrored); 0 takes a JPEG's "
          "own EXIF orientation, else 1.");
ABSL_FLAG(std::string, models, "",
          "Directory of the model files (default: $VANTOR_FACE_DETECTOR_RESOURCES, else the "
          "installed or the build's model bundle).");
ABSL_FLAG(std::string, draw, "",
          "Write a copy of the image with the faces drawn to this file, named .png, .jpg, "
          ".jpeg or .webp.");
ABSL_FLAG(int64_t, max_file_mb, image_wimage::kDefaultMaxImageFileBytes >> 20,
          "Largest image file read, in MiB.");
ABSL_FLAG(int64_t, max_image_mb, wimage_io_impl::kDefaultMaxImageBytes >> 20,
          "Largest decoded image, in MiB of pixels (4 bytes a pixel, 1 for PGM).");

namespace {

constexpr char kProgram[] = "face_detect";

// Errors of the legacy library span several lines; the command reports each failure on one.
int Fail(int status, const std::string& message) {
  const std::string line = absl::StrReplaceAll(
      absl::StripTrailingAsciiWhitespace(message), {{"\r\n", " | "}, {"\n", " | "}});
  std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
  return status;
}

// Where in the kit's sources a failure arose is of no use to the user, who
// gets the cause: the kit's internal checks report "RET_CHECK failure
// (FILE:LINE) ", and a check on a call, or a status made from a call's
// failure, "CALL returned CODE: " before the cause.
std::string WithoutCheckText(std::string message) {
  static constexpr char kCheck[] = "RET_CHECK failure (";
  for (size_t at = message.find(kCheck); at != std::string::npos; at = message.find(kCheck, at)) {
    const size_t location_end = message.find(") ", at + sizeof(kCheck) - 1);
    if (location_end == std::string::npos) break;
    message.erase(at, location_end + 2 - at);
  }
  static constexpr char kReturned[] = " returned ";
  static constexpr size_t kReturnedSize = sizeof(kReturned) - 1;
  size_t from = 0;
  for (size_t at; (at = message.find(kReturned, from)) != std::string::npos;) {
    from = at + 1;
    // The call is the word before, as "landmarker->Initialize(options)";
    // the code one word, as "INTERNAL" or "generic::invalid_argument".
    const size_t blank = at == 0 ? std::string::npos : message.rfind(' ', at - 1);
    const size_t call = blank == std::string::npos ? 0 : blank + 1;
    const absl::string_view word = absl::string_view(message).substr(call, at - call);
    size_t code_end = at + kReturnedSize;
    while (code_end < message.size() &&
           (absl::ascii_isalpha(message[code_end]) || message[code_end] == '_' ||
            message.compare(code_end, 2, "::") == 0)) {
      code_end += message[code_end] == ':' ? 2 : 1;
    }
    if (absl::StrContains(word, "(") && absl::EndsWith(word, ")") &&
        code_end > at + kReturnedSize && message.compare(code_end, 2, ": ") == 0) {
      message.erase(call, code_end + 2 - call);
      from = call;
    }
  }
  return message;
}

// ---- The command line ----

// One argument and where it came from: the command line, a flag file or a
// variable.
struct Argument {
  std::string text;
  std::string origin;  // empty for the command line
};

// The text of `message` for an argument from `origin`.
std::string From(const std::string& origin, const std::string& message) {
  return origin.empty() ? message : absl::StrCat(message, " (", origin, ")");
}

// A flag argument: "-name", "--name" or either with "=value".
struct FlagWord {
  absl::string_view name;
  bool has_value = false;
  absl::string_view value;
};

bool IsFlag(absl::string_view argument) {
  return argument.size() >= 2 && argument[0] == '-' && argument != "--";
}

FlagWord SplitFlag(absl::string_view argument) {
  argument.remove_prefix(argument[1] == '-' ? 2 : 1);
  FlagWord word;
  const size_t equals = argument.find('=');
  word.name = argument.substr(0, equals);
  if (equals != absl::string_view::npos) {
    word.has_value = true;
    word.value = argument.substr(equals + 1);
  }
  return word;
}

// Flags that read more flags: the command reads them itself, with the
// checks of any file from outside, and hands the flag parser what they give.
bool IsFlagSource(absl::string_view name) {
  return name == "flagfile" || name == "fromenv" || name == "tryfromenv";
}

constexpr int64_t kMaxFlagFileBytes = 64 << 10;
constexpr int kMaxFlagFiles = 8;

// Replaces the flag sources in `arguments` (up to a "--") by the flags they
// give, in place, so that later flags still win over earlier ones.
class FlagSources {
 public:
  // Empty when every source reads; else the one line that says why not.
  std::string Expand(const std::vector<Argument>& arguments, std::vector<Argument>* out) {
    for (size_t i = 0; i < arguments.size(); ++i) {
      const Argument& argument = arguments[i];
      if (argument.text == "--") {
        out->insert(out->end(), arguments.begin() + i, arguments.end());
        break;
      }
      const FlagWord word = IsFlag(argument.text) ? SplitFlag(argument.text) : FlagWord();
      if (!IsFlagSource(word.name)) {
        out->push_back(argument);
        continue;
      }
      std::string value(word.value);
      if (!word.has_value) {
        if (i + 1 >= arguments.size() || arguments[i + 1].origin != argument.origin) {
          return From(argument.origin, absl::StrCat("--", word.name, " needs a value"));
        }
        value = arguments[++i].text;
      }
      std::string error;
      for (absl::string_view item : absl::StrSplit(value, ',')) {
        if (item.empty()) {
          return From(argument.origin,
                      value.empty() ? absl::StrCat("--", word.name, "= names no ",
                                                   word.name == "flagfile" ? "file" : "flag")
                                    : absl::StrCat("--", word.name, "=", value,
                                                   ": an empty name in the list"));
        }
        error = word.name == "flagfile"
                    ? ReadFlagFile(std::string(item), argument.origin, out)
                    : FromEnvironment(word.name, std::string(item), argument.origin, out);
        if (!error.empty()) return error;
      }
    }
    return "";
  }

 private:
  std::string ReadFlagFile(const std::string& path, const std::string& origin,
                           std::vector<Argument>* out) {
    if (++files_ > kMaxFlagFiles) {
      return From(origin, absl::StrCat("--flagfile: more than ", kMaxFlagFiles,
                                       " flag files to read, those that flag files name "
                                       "included"));
    }
    std::string contents, error;
    if (!file::ReadRegularFile(path, kMaxFlagFileBytes, &contents, &error, " for flag files")) {
      return From(origin, absl::StrCat("--flagfile: ", error));
    }
    const std::string here = absl::StrCat("flag file ", path);
    std::vector<Argument> flags;
    int number = 0;
    for (absl::string_view line : absl::StrSplit(contents, '\n')) {
      ++number;
      line = absl::StripAsciiWhitespace(line);
      if (line.empty() || line[0] == '#') continue;
      // Lines are not quoted back: the file may hold anything.
      if (!IsFlag(line)) {
        return absl::StrCat(here, ", line ", number,
                            ": not a flag (a flag file holds one --flag=value a line)");
      }
      flags.push_back({std::string(line), here});
    }
    return Expand(flags, out);
  }

  static std::string FromEnvironment(absl::string_view source, const std::string& name,
                                     const std::string& origin, std::vector<Argument>* out) {
    if (IsFlagSource(name) || name == "undefok") {
      return From(origin, absl::StrCat("--", source, " cannot give --", name));
    }
    const std::string variable = absl::StrCat("FLAGS_", name);
    const char* value = std::getenv(variable.c_str());
    if (value == nullptr) {
      if (source == "tryfromenv") return "";
      return From(origin, absl::StrCat("--fromenv=", name, ": ", variable, " is not set"));
    }
    out->push_back({absl::StrCat("--", name, "=", value), variable});
    return "";
  }

  int files_ = 0;
};

// Where each flag's value came from: the origin of the last argument that
// set it (empty for the command line).
using FlagOrigins = std::map<std::string, std::string>;

// Checks the flags as the flag parser will read them, so that a bad one
// ends the command with status 2 and one line instead of the parser's own
// exit, and notes where each came from. Empty when they are all right.
std::string CommandLineError(const std::vector<Argument>& arguments, FlagOrigins* origins) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const Argument& argument = arguments[i];
    if (argument.text == "--") break;
    if (!IsFlag(argument.text)) continue;
    const FlagWord word = SplitFlag(argument.text);
    absl::CommandLineFlag* flag = absl::FindCommandLineFlag(word.name);
    bool negated = false;
    if (flag == nullptr && absl::StartsWith(word.name, "no")) {
      flag = absl::FindCommandLineFlag(word.name.substr(2));
      negated = flag != nullptr && flag->IsOfType<bool>();
      if (!negated) flag = nullptr;
    }
    if (flag == nullptr) {
      return From(argument.origin,
                  absl::StrCat("unknown flag --", word.name, "; --help lists the flags"));
    }
    std::string value;
    if (word.has_value) {
      if (negated) return From(argument.origin, absl::StrCat("--", word.name, " takes no value"));
      value = std::string(word.value);
    } else if (flag->IsOfType<bool>()) {
      (*origins)[std::string(flag->Name())] = argument.origin;
      continue;
    } else if (i + 1 < arguments.size() && arguments[i + 1].origin == argument.origin) {
      value = arguments[++i].text;
    } else {
      return From(argument.origin, absl::StrCat("--", word.name, " needs a value"));
    }
    std::string error;
    if (!flag->ParseFrom(value, &error)) return From(argument.origin, error);
    (*origins)[std::string(flag->Name())] = argument.origin;
  }
  return "";
}

// True when the arguments ask for the flags' help before any "--".
bool AsksForHelp(const std::vector<Argument>& arguments) {
  for (const Argument& one : arguments) {
    const absl::string_view argument = one.text;
    if (argument == "--") break;
    if (argument == "--help" || argument == "-help" || argument == "--helpfull" ||
        argument == "--helpshort") {
      return true;
    }
  }
  return false;
}

// The usage and this command's own flags, with their defaults.
void PrintHelp() {
  std::printf("face_detect: %s\n\nFlags:\n", std::string(absl::ProgramUsageMessage()).c_str());
  std::vector<absl::CommandLineFlag*> flags;
  for (const auto& [name, flag] : absl::GetAllFlags()) {
    if (absl::EndsWith(flag->Filename(), "face_detect.cc")) flags.push_back(flag);
  }
  std::sort(flags.begin(), flags.end(), [](absl::CommandLineFlag* a, absl::CommandLineFlag* b) {
    return a->Name() < b->Name();
  });
  for (const absl::CommandLineFlag* flag : flags) {
    std::printf("  --%s  %s (default: %s)\n", std::string(flag->Name()).c_str(),
                flag->Help().c_str(), flag->DefaultValue().c_str());
  }
  std::printf(
      "  --flagfile=F[,G...]  Read flags from files, one --flag=value a line (at most %d "
      "files of %lld KiB).\n"
      "  --fromenv=NAME[,...]  Take --NAME from the variable FLAGS_NAME; --tryfromenv when it "
      "may be unset.\n",
      kMaxFlagFiles, static_cast<long long>(kMaxFlagFileBytes >> 10));
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether the model file `path` is there to read, checked as its reader
// opens it, without blocking on a FIFO. When it is not: `*refusal` empty for
// no such file, else the one line that refuses it.
bool IsModelThere(const std::string& path, std::string* refusal) {
  file::RegularFile model;
  if (model.Open(path, std::numeric_limits<int64_t>::max(), refusal)) return true;
  if (model.error_number() == ENOENT) refusal->clear();
  return false;
}

// The model files the options need: those the model bundle ships, and those
// of a flag that asks for models it does not ship.
struct NeededModels {
  // The detector networks and the tracker configuration.
  std::vector<std::string> networks;
  std::string tracker;
  struct Unshipped {
    std::string flag;  // such as "--contours"
    std::vector<std::string> files;
    // Why the flag needs these files, when its name does not say it.
    std::string why;
  };
  std::vector<Unshipped> unshipped;
  // The flag that asks for the legacy landmarker; empty for none.
  std::string landmarker_flag;
};

NeededModels ModelsFor(const TSQFaceDetectorOptions& options) {
  NeededModels models;
  if (options.contourMode() == TSQFaceDetectorContourModeAll) {
    models.unshipped.push_back(
        {"--contours", {sarvell::kSelfieDetectionModel, sarvell::kContourDetectionModel}, ""});
  }
  if (TSQFaceDetector::requireNonContourDetectorFromOptions(options)) {
    const bool accurate = options.performanceMode() == TSQFaceDetectorPerformanceModeAccurate;
    models.networks = {
        accurate ? sarvell::kAccurateRGBDetectorModel : sarvell::kFastRGBDetectorModel,
        accurate ? sarvell::kAccurateGrayDetectorModel : sarvell::kFastGrayDetectorModel};
    models.tracker = accurate ? sarvell::kAccurateTrackerModelFile : sarvell::kFastTrackerModelFile;
  }
  // The detector loads the legacy landmarker whole for either flag: the
  // landmark module and the three classifier modules, which it runs on every
  // face.
  const bool landmarks = options.landmarkMode() == TSQFaceDetectorLandmarkModeAll;
  if (landmarks || options.classificationMode() == TSQFaceDetectorClassificationModeAll) {
    models.landmarker_flag = landmarks ? "--landmarks" : "--classifications";
    models.unshipped.push_back(
        {models.landmarker_flag,
         {sarvell::kLandmarkerModuleFile, sarvell::kLeftEyeClosedModuleFile,
          sarvell::kRightEyeClosedModuleFile, sarvell::kJoyModuleFile},
         landmarks ? "the detector loads the classifier modules with the landmark module and runs "
                     "them on every face, for landmarks as for classifications"
                   : "the classifier modules work on the faces that the landmark module "
                     "refines"});
  }
  return models;
}

// ---- Reading the image ----

struct Image {
  std::shared_ptr<CGImage> bitmap;
  int exif_orientation = 0;  // of a JPEG; 0 when it has none
  std::string error;
};

// The pixels go to the bitmap as the reader decoded them, without a copy.
Image ReadImage(const std::string& path, const image_wimage::ImageFileLimits& limits) {
  Image image;
  image_wimage::ImageFile file;
  if (!image_wimage::ReadImageFile(path, limits, &file, &image.error)) return image;
  image.bitmap = file.channels == 1
                     ? CGImage::CreateGray(file.width, file.height, std::move(file.pixels))
                     : CGImage::CreateRGBA(file.width, file.height, std::move(file.pixels));
  image.exif_orientation = file.exif_orientation;
  return image;
}

// ---- Output ----

std::string Number(double value) { return absl::StrFormat("%.7g", value); }

std::string Point(double x, double y) {
  return absl::StrCat("{\"x\": ", Number(x), ", \"y\": ", Number(y), "}");
}

std::string FaceJson(const TSQFace& face) {
  std::vector<std::string> fields;
  const CGRect frame = face.frame();
  fields.push_back(absl::StrCat("\"frame\": {\"x\": ", Number(frame.origin.x),
                                ", \"y\": ", Number(frame.origin.y),
                                ", \"width\": ", Number(frame.size.width),
                                ", \"height\": ", Number(frame.size.height), "}"));
  if (!face.landmarksDict().empty()) {
    std::vector<std::string> landmarks;
    for (const auto& [type, landmark] : face.landmarksDict()) {
      landmarks.push_back(absl::StrCat("\"", type, "\": ",
                                       Point(landmark->position()->x(), landmark->position()->y())));
    }
    fields.push_back(absl::StrCat("\"landmarks\": {", absl::StrJoin(landmarks, ", "), "}"));
  }
  if (!face.contoursDict().empty()) {
    std::vector<std::string> contours;
    for (const auto& [type, contour] : face.contoursDict()) {
      std::vector<std::string> points;
      for (const auto& point : contour->points()) points.push_back(Point(point->x(), point->y()));
      contours.push_back(absl::StrCat("\"", type, "\": [", absl::StrJoin(points, ", "), "]"));
    }
    fields.push_back(absl::StrCat("\"contours\": {", absl::StrJoin(contours, ", "), "}"));
  }
  const std::pair<bool, std::pair<const char*, double>> values[] = {
      {face.hasHeadEulerAngleX(), {"headEulerAngleX", face.headEulerAngleX()}},
      {face.hasHeadEulerAngleY(), {"headEulerAngleY", face.headEulerAngleY()}},
      {face.hasHeadEulerAngleZ(), {"headEulerAngleZ", face.headEulerAngleZ()}},
      {face.hasSmilingProbability(), {"smilingProbability", face.smilingProbability()}},
      {face.hasLeftEyeOpenProbability(), {"leftEyeOpenProbability", face.leftEyeOpenProbability()}},
      {face.hasRightEyeOpenProbability(),
       {"rightEyeOpenProbability", face.rightEyeOpenProbability()}},
  };
  for (const auto& [has, value] : values) {
    if (has) fields.push_back(absl::StrCat("\"", value.first, "\": ", Number(value.second)));
  }
  if (face.hasTrackingID()) fields.push_back(absl::StrCat("\"trackingID\": ", face.trackingID()));
  return absl::StrCat("    {", absl::StrJoin(fields, ", "), "}");
}

// ---- Drawing ----

void Paint(WImageBufferC<unsigned char, 3>* image, int x, int y, const uint8_t colour[3]) {
  if (x < 0 || y < 0 || x >= image->Width() || y >= image->Height()) return;
  std::copy(colour, colour + 3, image->Row(y) + 3 * x);
}

void Dot(WImageBufferC<unsigned char, 3>* image, double x, double y, const uint8_t colour[3]) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      Paint(image, static_cast<int>(x) + dx, static_cast<int>(y) + dy, colour);
    }
  }
}

struct DrawingFormat {
  const char* extension;  // in lower case
  const char* name;
};

// The format the extension of `path` names, in any case; null for none.
const DrawingFormat* DrawingFormatOf(const std::string& path) {
  static constexpr DrawingFormat kFormats[] = {
      {"png", "PNG"}, {"jpg", "JPEG"}, {"jpeg", "JPEG"}, {"webp", "WebP"}};
  const std::string extension = absl::AsciiStrToLower(file::Extension(path));
  for (const DrawingFormat& format : kFormats) {
    if (extension == format.extension) return &format;
  }
  return nullptr;
}

// Refuses a drawing over `path`, a `kind` of file that the run reads.
int FailOnReadFile(const std::string& draw, absl::string_view kind, const std::string& path) {
  return Fail(2, absl::StrCat("--draw=", draw, " names the ", kind, " ", path,
                              ", which the run reads: write the drawing to another file"));
}

bool IsSameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `a` and `b` name one file, through symbolic or hard links.
bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         IsSameFile(first, second);
}

// The stream whose file `path` names, if any: the drawing, renamed over that
// file, would take the place of what the command prints there, which would
// then go to a file that no name leads to.
const char* StreamBehind(const std::string& path) {
  struct stat target, stream;
  if (stat(path.c_str(), &target) != 0) return nullptr;
  if (fstat(STDOUT_FILENO, &stream) == 0 && IsSameFile(target, stream)) return "standard output";
  if (fstat(STDERR_FILENO, &stream) == 0 && IsSameFile(target, stream)) return "standard error";
  return nullptr;
}

std::string Draw(const CGImage& bitmap, const TSQFaceArray& faces, const DrawingFormat& format,
                 const std::string& path) {
  static constexpr uint8_t kGreen[3] = {0, 255, 0}, kRed[3] = {255, 0, 0}, kBlue[3] = {0, 0, 255};
  WImageBufferC<unsigned char, 3> image;
  if (!image.TryAllocate(bitmap.width(), bitmap.height())) return "the image is too large to draw";
  const int channels = bitmap.bytesPerPixel();
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      const uint8_t* pixel = &bitmap.pixels()[(static_cast<size_t>(y) * bitmap.width() + x) * channels];
      for (int c = 0; c < 3; ++c) image.Row(y)[3 * x + c] = pixel[channels == 4 ? c : 0];
    }
  }
  for (const std::shared_ptr<TSQFace>& face : faces) {
    const CGRect frame = CGRectStandardize(face->frame());
    const int x0 = static_cast<int>(frame.origin.x), y0 = static_cast<int>(frame.origin.y);
    const int x1 = static_cast<int>(frame.origin.x + frame.size.width);
    const int y1 = static_cast<int>(frame.origin.y + frame.size.height);
    for (int t = 0; t < 2; ++t) {
      for (int x = x0; x <= x1; ++x) {
        Paint(&image, x, y0 + t, kGreen);
        Paint(&image, x, y1 - t, kGreen);
      }
      for (int y = y0; y <= y1; ++y) {
        Paint(&image, x0 + t, y, kGreen);
        Paint(&image, x1 - t, y, kGreen);
      }
    }
    for (const auto& contour : face->contours()) {
      for (const auto& point : contour->points()) Dot(&image, point->x(), point->y(), kBlue);
    }
    for (const auto& landmark : face->landmarks()) {
      Dot(&image, landmark->position()->x(), landmark->position()->y(), kRed);
    }
  }
  std::string encoded, error;
  if (!SandboxedIfPossibleWImageIO::EncodeImage(image, format.extension, 90, &encoded)) {
    return absl::StrCat("cannot write ", path, ": the image could not be encoded as ",
                        format.name);
  }
  if (!file::WriteFileAtomically(path, encoded, &error)) return error;
  return "";
}

}  // namespace


int main(int argc, char** argv) {
  // A write past the process's file size limit then fails and is reported,
  // instead of ending the process with the drawing's temporary file left.
  signal(SIGXFSZ, SIG_IGN);
  // The drawing may not replace any file the run reads.
  file::RecordFilesRead();
  absl::SetProgramUsageMessage(
      "finds the faces in an image file and prints them as JSON.\n"
      "Usage: face_detect [flags] IMAGE");
  std::vector<Argument> given;
  for (int i = 1; i < argc; ++i) given.push_back({argv[i], ""});
  if (AsksForHelp(given)) {
    PrintHelp();
    return 0;
  }
  std::vector<Argument> arguments;
  const std::string source_error = FlagSources().Expand(given, &arguments);
  if (!source_error.empty()) return Fail(2, source_error);
  if (AsksForHelp(arguments)) {
    PrintHelp();
    return 0;
  }
  FlagOrigins origins;
  const std::string command_line_error = CommandLineError(arguments, &origins);
  if (!command_line_error.empty()) return Fail(2, command_line_error);
  // The parser gets the flags the sources gave instead of the sources.
  std::vector<char*> expanded = {argv[0]};
  for (Argument& argument : arguments) expanded.push_back(argument.text.data());
  expanded.push_back(nullptr);
  const std::vector<char*> positional =
      absl::ParseCommandLine(static_cast<int>(expanded.size()) - 1, expanded.data());
  if (positional.size() != 2) return Fail(2, "give one image file; --help lists the flags");
  const std::string image_path = positional[1];
  // A value out of range, named with where it came from.
  const auto out_of_range = [&origins](absl::string_view flag, const std::string& message) {
    const auto origin = origins.find(std::string(flag));
    return Fail(2, From(origin == origins.end() ? "" : origin->second, message));
  };
  // The drawing's target is checked before any work is done for it.
  const std::string draw = absl::GetFlag(FLAGS_draw);
  const DrawingFormat* draw_format = nullptr;
  if (!draw.empty()) {
    if (IsSameFile(draw, image_path)) {
      return Fail(2, absl::StrCat("--draw=", draw, " names the image file ", image_path,
                                  " itself: write the drawing to another file"));
    }
    if (const char* stream = StreamBehind(draw)) {
      return Fail(2, absl::StrCat("--draw=", draw, " names the file behind ", stream,
                                  ", where the command prints: write the drawing to another "
                                  "file"));
    }
    draw_format = DrawingFormatOf(draw);
    if (draw_format == nullptr) {
      return Fail(1, absl::StrCat("cannot write ", draw,
                                  ": the drawing's format comes from its extension, which "
                                  "must be png, jpg, jpeg or webp"));
    }
    std::string unwritable;
    if (!file::CanWriteFileAtomically(draw, &unwritable)) return Fail(1, unwritable);
  }

  TSQFaceDetectorOptions options;
  const std::string mode = absl::GetFlag(FLAGS_mode);
  if (mode == "accurate") {
    options.setPerformanceMode(TSQFaceDetectorPerformanceModeAccurate);
  } else if (mode != "fast") {
    return out_of_range("mode", absl::StrCat("--mode must be fast or accurate, not '", mode, "'"));
  }
  if (absl::GetFlag(FLAGS_landmarks)) options.setLandmarkMode(TSQFaceDetectorLandmarkModeAll);
  if (absl::GetFlag(FLAGS_classifications)) {
    options.setClassificationMode(TSQFaceDetectorClassificationModeAll);
  }
  if (absl::GetFlag(FLAGS_contours)) options.setContourMode(TSQFaceDetectorContourModeAll);
  options.setTrackingEnabled(absl::GetFlag(FLAGS_tracking));
  const double min_face_size = absl::GetFlag(FLAGS_min_face_size);
  if (!(min_face_size > 0 && min_face_size <= 1)) {
    return out_of_range("min_face_size", "--min_face_size must be above 0 and at most 1");
  }
  options.setMinFaceSize(min_face_size);
  int orientation = absl::GetFlag(FLAGS_orientation);
  if (orientation < 0 || orientation > 8) {
    return out_of_range("orientation", "--orientation must be 0 to 8");
  }

  constexpr int64_t kMaxMebibytes = int64_t{1} << 40;  // 2^60 bytes
  image_wimage::ImageFileLimits limits;
  const struct {
    const char* name;
    const absl::Flag<int64_t>* flag;
    int64_t* bytes;
  } caps[] = {{"max_file_mb", &FLAGS_max_file_mb, &limits.max_file_bytes},
              {"max_image_mb", &FLAGS_max_image_mb, &limits.max_pixel_bytes}};
  for (const auto& cap : caps) {
    const int64_t mebibytes = absl::GetFlag(*cap.flag);
    if (mebibytes < 1 || mebibytes > kMaxMebibytes) {
      return out_of_range(cap.name, absl::StrCat("--", cap.name, " must be 1 to 2^40"));
    }
    *cap.bytes = mebibytes << 20;
  }

  const std::string bundle_variable =
      TESSELOx_VNTUtility::resourceEnvironmentVariable(kVantorFaceDetectorResourcesBundle);
  std::string models = absl::GetFlag(FLAGS_models);
  if (models.empty()) {
    const char* from_environment = std::getenv(bundle_variable.c_str());
    if (from_environment != nullptr) models = from_environment;
  }
  // An installed command takes the installed models, one in the build tree the build's.
  if (models.empty()) models = TESSELOx_VNTFaceDetector::programResourceDirectory();
  if (models.empty() && IsDirectory(FK_MODEL_BUNDLE_DIR)) models = FK_MODEL_BUNDLE_DIR;
  if (models.empty()) models = TESSELOx_VNTFaceDetector::installedResourceDirectory();
  const std::string no_models = absl::StrCat(
      "no face-detection models: the default models come with the model bundle; give their "
      "directory with --models=DIR or ",
      bundle_variable);
  if (models.empty()) return Fail(2, no_models);
  if (!IsDirectory(models)) {
    return Fail(2, absl::StrCat(no_models, " (", models, " is not a directory)"));
  }
  // A model file that is there but is no regular file (a FIFO, a directory,
  // a device) is refused here in its reader's words, before anything is
  // read; one that is not there is missing.
  const NeededModels needed = ModelsFor(options);
  std::vector<std::string> model_files;
  std::string refusal;
  for (const std::string& file : needed.networks) {
    model_files.push_back(file::JoinPath(models, file));
    if (IsModelThere(model_files.back(), &refusal)) continue;
    if (!refusal.empty()) return Fail(1, refusal);
    return Fail(2, absl::StrCat(no_models, " (", models, " has no ", file, ")"));
  }
  if (!needed.tracker.empty()) {
    model_files.push_back(file::JoinPath(models, needed.tracker));
    if (!IsModelThere(model_files.back(), &refusal)) {
      if (!refusal.empty()) return Fail(1, refusal);
      return Fail(2, absl::StrCat(
                         "no tracker configuration: ", models, " has no ", needed.tracker,
                         ", which every run needs (the detector makes its tracker whether or "
                         "not --tracking is given); it comes with the model bundle: give its "
                         "directory with --models=DIR or ",
                         bundle_variable));
    }
  }
  for (const NeededModels::Unshipped& flag : needed.unshipped) {
    std::vector<std::string> missing;
    for (const std::string& file : flag.files) {
      model_files.push_back(file::JoinPath(models, file));
      if (IsModelThere(model_files.back(), &refusal)) continue;
      if (!refusal.empty()) return Fail(1, refusal);
      missing.push_back(file);
    }
    if (missing.empty()) continue;
    const bool one = missing.size() == 1;
    return Fail(2, absl::StrCat(flag.flag, " needs ", absl::StrJoin(missing, ", "), ", which ",
                                one ? "is" : "are", " not in ", models,
                                ": the model bundle does not ship ", one ? "it" : "them",
                                "; give a directory that holds ", one ? "it" : "them",
                                " with --models=DIR",
                                flag.why.empty() ? "" : absl::StrCat(" (", flag.why, ")")));
  }
  // Nor may the drawing replace a model or a flag file.
  if (!draw.empty()) {
    for (const std::string& path : model_files) {
      if (IsSameFile(draw, path)) return FailOnReadFile(draw, "model file", path);
    }
    const std::string flag_file = file::FileReadAs(draw);
    if (!flag_file.empty()) return FailOnReadFile(draw, "flag file", flag_file);
  }
  TESSELOx_VNTUtility::setResourceDirectory(kVantorFaceDetectorResourcesBundle, models);

  const Image image = ReadImage(image_path, limits);
  if (image.bitmap == nullptr) return Fail(1, image.error);
  // The legacy landmarker takes no larger picture; said here, before the
  // detection it would end.
  constexpr int kMaxLandmarkerSide = human_sensing::FaceSdkLandmarker::kMaxImageSize;
  if (!needed.landmarker_flag.empty() &&
      std::max(image.bitmap->width(), image.bitmap->height()) > kMaxLandmarkerSide) {
    return Fail(1, absl::StrCat(image_path, " holds a ", image.bitmap->width(), " x ",
                                image.bitmap->height(), " image: ", needed.landmarker_flag,
                                " takes images of at most ", kMaxLandmarkerSide,
                                " pixels a side"));
  }
  // The flag wins over the file's own orientation.
  if (orientation == 0) orientation = image.exif_orientation != 0 ? image.exif_orientation : 1;

  const std::shared_ptr<TSQFaceDetector> detector =
      TSQFaceDetector::faceDetectorWithOptions(&options);
  std::optional<TSQFaceArray> faces;
  platform::ErrorPtr error;
  bool done = false;
  auto vision_image = std::make_shared<TSQVisionImage>(image.bitmap);
  vision_image->setOrientation(orientation);
  detector->processImage(vision_image,
                         [&](std::optional<TSQFaceArray> found, platform::ErrorPtr failure) {
                           faces = std::move(found);
                           error = std::move(failure);
                           done = true;
                         });
  platform::dispatch::RunMainQueueUntil([&] { return done; }, absl::InfiniteDuration());
  if (!faces.has_value()) {
    return Fail(1, absl::StrCat("detection failed: ",
                                error != nullptr ? WithoutCheckText(error->description)
                                                 : "no result"));
  }

  // Nor a file that only the reading showed: one that a legacy module names.
  if (!draw.empty()) {
    const std::string read = file::FileReadAs(draw);
    if (!read.empty()) return FailOnReadFile(draw, "file", read);
  }

  // The faces are printed only once the drawing is written: a run that fails
  // prints none.
  if (!draw.empty()) {
    const std::string failure = Draw(*image.bitmap, *faces, *draw_format, draw);
    if (!failure.empty()) return Fail(1, failure);
  }
  std::vector<std::string> lines;
  for (const std::shared_ptr<TSQFace>& face : *faces) lines.push_back(FaceJson(*face));
  std::printf("{\n  \"image\": {\"width\": %d, \"height\": %d},\n  \"faces\": [%s%s%s]\n}\n",
              image.bitmap->width(), image.bitmap->height(), lines.empty() ? "" : "\n",
              absl::StrJoin(lines, ",\n").c_str(), lines.empty() ? "" : "\n  ");
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return Fail(1, absl::StrCat("cannot write the faces to standard output: ",
                                std::strerror(errno)));
  }
  return 0;
}
