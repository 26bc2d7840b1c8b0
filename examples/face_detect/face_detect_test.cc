// The face_detect command end to end: test models, images written by the
// kit's encoders or built here byte by byte, and the command's output,
// files, exit status, time and memory.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "api/testing/api_test_support.h"
#include "file/base/path.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "image/wimage/pgm_io.h"
#include "image/wimage/sandboxed_if_possible_wimage_io.h"
#include "models/bundle/testing/test_photo.h"
#include "util/jpeg/jpeg_mem.h"
#include "util/jpeg/testing/libjpeg_file.h"
#include "vision/human_sensing/face_detector/testing/legacy_test_modules.h"
#include "vision/sarvell/engines/testing/ssd_test_models.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Everything one run of the command leaves behind. `status` holds an exit code only when the child
// exited normally and was not killed; `output` and `errors` are read back from the files the
// child's streams were sent to.
struct CommandRun {
  int status = -1;     // -1: killed, or ended by a signal
  bool killed = false;  // for running past its time
  std::string output;  // standard output
  std::string errors;  // standard error
  // Wall time from just before the fork until wait4 reaps the child. It includes up to one 5 ms
  // polling sleep.
  double seconds = 0;
  // Taken from wait4's rusage, which reports ru_maxrss in KiB on Linux. The big test shifts it
  // right by 10 to print MiB and compares it with 1 << 20, which is 1 GiB.
  int64_t max_rss_kib = 0;
};

// Far above what the command needs: a run that grows without end fails
// here instead of taking the machine's memory.
constexpr rlim_t kAddressSpaceGuard = rlim_t{4} << 30;

// Streams the whole file into a string in binary mode, so NUL bytes and CR characters survive. A
// file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  // Truncates first, so a shorter write leaves no tail from an earlier file of the same name.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs the command with `arguments`, no model directory from the
// environment and the variables `environment` ("NAME=value") set, and no file
// written past `max_file_bytes`; kills it after `limit`.
CommandRun RunCommand(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const std::string& out,
                      const std::string& err, std::chrono::seconds limit,
                      rlim_t max_file_bytes = RLIM_INFINITY) {
  // FACE_DETECT_BINARY is a build definition giving the command's path, which becomes argv[0].
  // `words` owns the strings that `argv` points into, so it must stay alive until execv.
  std::vector<std::string> words = {FACE_DETECT_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // execv needs a null-terminated argument vector.
  argv.push_back(nullptr);
  // Timing starts before the fork, so `seconds` covers process creation and exec as well as the
  // run.
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  // The child branch changes only its own environment and limits before exec; the parent's
  // environment is untouched.
  if (pid == 0) {
    // Without this, a resource directory set in the test's own environment could supply models,
    // and the cases that expect missing or broken models would see the wrong directory.
    unsetenv("VANTOR_FACE_DETECTOR_RESOURCES");
    for (const std::string& variable : environment) {
      // The split is at the first '=', so a value may itself contain '='. For example,
      // "FLAGS_min_face_size=0.05" sets FLAGS_min_face_size to "0.05".
      const size_t equals = variable.find('=');
      setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
    }
    // Soft and hard limits are both set. The exec'd command keeps them, so a runaway allocation
    // fails inside the child rather than exhausting the machine.
    const rlimit guard = {kAddressSpaceGuard, kAddressSpaceGuard};
    setrlimit(RLIMIT_AS, &guard);
    // With RLIM_INFINITY this changes nothing. A finite value makes writes past that size fail
    // with "File too large"; the drawing test uses this to cut a drawing short partway through.
    const rlimit file_size = {max_file_bytes, max_file_bytes};
    setrlimit(RLIMIT_FSIZE, &file_size);
    // Both files are created or truncated with mode 0600. A device such as /dev/full also opens
    // here, because O_CREAT and O_TRUNC do nothing to an existing device.
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File descriptors 1 and 2 become the given files. If the streams cannot be set up, or if
    // execv returns, the child exits with 127, which the parent reports as an ordinary status.
    if (out_fd < 0 || err_fd < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  CommandRun run;
  int status = 0;
  rusage usage = {};
  // wait4 with WNOHANG returns 0 while the child still runs. It fills `usage` only when it reaps
  // the child, so the loop ends exactly once with both the status and the resource usage.
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    // SIGKILL is sent once only. The loop then keeps polling until the kernel reaps the child, so
    // `seconds` and `usage` still describe the killed process.
    if (!run.killed && std::chrono::steady_clock::now() - start > limit) {
      kill(pid, SIGKILL);
      run.killed = true;
    }
    // Polling every 5 ms bounds both the error in `seconds` and how far past `limit` a kill can
    // land.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.max_rss_kib = usage.ru_maxrss;
  // The conditional binds after the &&: a killed run, or one that ended by a signal, gets -1;
  // otherwise the exit code is used.
  run.status = !run.killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Standard output may be a device, such as /dev/full.
  run.output = std::filesystem::is_regular_file(out) ? ReadAll(out) : "";
  // Standard error always goes to a regular file in these tests, so it is read unconditionally.
  run.errors = ReadAll(err);
  return run;
}

// ---- Files built byte by byte ----

std::string BigEndian32(uint32_t value) {
  // Most significant byte first, as PNG chunk fields and JPEG frame headers need. For example, 640
  // gives the bytes 00 00 02 80.
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Writes the lowest `bytes` bytes of `value`, least significant first, as RIFF and WebP fields
// need. For example, LittleEndian(639, 3) gives 7F 02 00.
std::string LittleEndian(uint32_t value, int bytes) {
  std::string result;
  for (int i = 0; i < bytes; ++i) result += static_cast<char>(value >> (8 * i));
  return result;
}

// A zlib stream of `count` zero bytes, made without holding them.
std::string ZlibOfZeros(int64_t count) {
  // Level 9, a zlib-wrapped stream (window bits 15, not raw or gzip), memory level 9 and the Z_RLE
  // strategy. Runs of zeros compress to a tiny fraction of their length, so an image claiming
  // gigabytes of samples stays small on disk.
  z_stream stream = {};
  deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_RLE);
  // A single 1 MiB zero buffer is fed again and again. For example, count 2.5 MiB feeds chunks of
  // 1 MiB, 1 MiB and 0.5 MiB, and the third chunk switches to Z_FINISH.
  const std::vector<unsigned char> zeros(1 << 20, 0);
  std::vector<unsigned char> buffer(1 << 16);
  std::string result;
  int flush = Z_NO_FLUSH;
  do {
    // New input is supplied only once deflate has consumed the last chunk, and never after
    // Z_FINISH has been chosen. Z_FINISH must keep being passed with no new input until the stream
    // ends.
    if (stream.avail_in == 0 && flush == Z_NO_FLUSH) {
      const int64_t chunk = std::min<int64_t>(count, zeros.size());
      stream.next_in = const_cast<unsigned char*>(zeros.data());
      stream.avail_in = static_cast<uInt>(chunk);
      count -= chunk;
      // Count 0 reaches this at once with a zero-length chunk, which gives a valid empty zlib
      // stream.
      if (count == 0) flush = Z_FINISH;
    }
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    deflate(&stream, flush);
    // Only the part of the 64 KiB buffer that deflate filled is appended, which is buffer.size()
    // minus avail_out.
    result.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - stream.avail_out);
  } while (flush != Z_FINISH || stream.avail_out == 0);
  // Frees zlib's internal state; `result` already holds every output byte.
  deflateEnd(&stream);
  return result;
}

// The length field counts the data only, while the CRC-32 covers the four type bytes plus the
// data, as the PNG chunk layout specifies.
std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
  return BigEndian32(static_cast<uint32_t>(data.size())) + body +
         BigEndian32(static_cast<uint32_t>(crc));
}

// A PNG whose samples are all 0 (palette index 0 is black), of PNG colour
// type `colour` and `depth` bits, Adam7-interlaced when asked; its image
// data holds at most `max_data` bytes before compression.
std::string ZeroPng(int width, int height, int colour, int depth, bool interlaced = false,
                    int64_t max_data = int64_t{1} << 40) {
  // The sample count per pixel follows PNG colour types: 2 (truecolour) has 3, 4 (gray with alpha)
  // has 2, 6 (truecolour with alpha) has 4, and 0 (gray) and 3 (palette) have 1.
  const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  // Each scanline is one filter byte plus its samples' bits rounded up to whole bytes. For
  // example, width 64 with colour 2 and depth 16 gives 1 + (64 * 3 * 16 + 7) / 8 = 385 bytes.
  const auto row_bytes = [&](int64_t w) { return 1 + (w * channels * depth + 7) / 8; };
  int64_t data = 0;
  if (!interlaced) {
    // All-zero scanlines are valid PNG data: filter type 0 followed by zero samples. For example,
    // 16000 x 16000 gray at depth 8 gives 16000 * 16001 = 256,016,000 bytes before compression.
    data = height * row_bytes(width);
  } else {
    // The seven Adam7 passes. Each row is {first x, first y, x step, y step}.
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& pass : passes) {
      // Width of a pass is ceil((width - first x) / x step). For example, width 67 in the second
      // pass gives (67 - 4 + 7) / 8 = 8 pixels. A pass with no columns or no rows adds nothing,
      // because PNG stores no scanlines for an empty pass.
      const int64_t w = (width - pass[0] + pass[2] - 1) / pass[2];
      const int64_t h = (height - pass[1] + pass[3] - 1) / pass[3];
      if (w > 0 && h > 0) data += h * row_bytes(w);
    }
  }
  // IHDR holds width, height, bit depth, colour type, compression method 0, filter method 0 and
  // the interlace method (1 for Adam7).
  const std::string header = BigEndian32(width) + BigEndian32(height) +
                             std::string{static_cast<char>(depth), static_cast<char>(colour), 0,
                                         0, static_cast<char>(interlaced ? 1 : 0)};
  // The 8-byte PNG signature comes first. A two-entry palette (black, then white) is added only
  // for colour type 3. Capping IDAT at `max_data` lets a header claim 65500 x 65500 pixels while
  // the file holds only 1 MiB of scanlines.
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) +
         (colour == 3 ? PngChunk("PLTE", std::string("\0\0\0\xFF\xFF\xFF", 6)) : "") +
         PngChunk("IDAT", ZlibOfZeros(std::min(data, max_data))) + PngChunk("IEND", "");
}

// `jpeg` with the size in its frame header replaced.
std::string WithJpegSize(std::string jpeg, int width, int height) {
  // Only the first baseline SOF0 marker is searched for, so a progressive JPEG, which uses a
  // different frame marker, gives an empty string.
  const size_t frame = jpeg.find("\xFF\xC0");
  if (frame == std::string::npos) return "";
  // The frame header has a marker (2 bytes), a length (2), a precision (1), then height (2) and
  // width (2), so the size starts 5 bytes past the marker. Packing height above width writes
  // height first, then width.
  jpeg.replace(frame + 5, 4, BigEndian32(static_cast<uint32_t>(height) << 16 | width));
  return jpeg;
}

// An animated WebP of two frames, each the lossless still `webp` (whose
// VP8L chunk starts at byte 12), on a `width` x `height` canvas.
std::string AnimatedWebP(const std::string& webp, int width, int height) {
  // Bytes 0 to 11 are "RIFF", the RIFF size and "WEBP", so the rest is the still image's VP8L
  // chunk, reused whole as each frame's data.
  const std::string frame = webp.substr(12);
  std::string frames;
  for (int i = 0; i < 2; ++i) {
    // The ANMF payload is 16 bytes of frame header and then the frame: X and Y offsets (6 zero
    // bytes), width - 1 and height - 1 (3 bytes each), a duration of 100 (3 bytes) and one zero
    // flags byte.
    frames += "ANMF" + LittleEndian(16 + frame.size(), 4) + LittleEndian(0, 6) +
              LittleEndian(width - 1, 3) + LittleEndian(height - 1, 3) +
              LittleEndian(100, 3) + std::string(1, '\0') + frame;
  }
  // VP8X has a 10-byte payload: a flags byte marking the file animated, 3 reserved bytes, and
  // canvas width - 1 and height - 1. ANIM's 6 zero bytes set the background colour and loop count.
  const std::string chunks = "VP8X" + LittleEndian(10, 4) + std::string("\x02\0\0\0", 4) +
                             LittleEndian(width - 1, 3) + LittleEndian(height - 1, 3) + "ANIM" +
                             LittleEndian(6, 4) + LittleEndian(0, 6) + frames;
  // The RIFF size counts everything after the size field: the 4 bytes of "WEBP" plus the chunks.
  return "RIFF" + LittleEndian(4 + chunks.size(), 4) + "WEBP" + chunks;
}

// The lossless still `webp` claiming 16384 x 16384 pixels.
std::string HugeWebP(std::string webp) {
  // In a lossless WebP, byte 20 is the VP8L signature. Bytes 21 to 24 hold a little-endian 32-bit
  // field: width - 1 in bits 0 to 13, height - 1 in bits 14 to 27, then the alpha bit and a 3-bit
  // version.
  const uint32_t bits = static_cast<uint8_t>(webp[21]) | static_cast<uint8_t>(webp[22]) << 8 |
                        static_cast<uint8_t>(webp[23]) << 16 |
                        static_cast<uint32_t>(static_cast<uint8_t>(webp[24])) << 24;
  // The top four bits (alpha and version) are kept, and both 14-bit sizes become 16383, so the
  // header claims 16384 x 16384 while the coded pixel data stays that of a 640 x 480 image.
  webp.replace(21, 4, LittleEndian((bits & 0xF0000000u) | 16383u << 14 | 16383u, 4));
  return webp;
}

std::string Written(esm_OutMemStream& out) {
  // Copies the bytes the memory stream has written so far, from its buffer and its size.
  return std::string(static_cast<const char*>(out.memPtr()), static_cast<size_t>(out.size()));
}

// A legacy object list naming the file `name` `count` times, written with
// the legacy library's writers: read, it loads each named file at once.
std::string NamingList(const std::string& name, int count) {
  // The legacy class registry is initialized before any of its class ids or references are
  // written.
  ebs_init();
  esm_OutMemStream out(esm_IO_ASCII);
  ebs_classId("ebs_ObjectList").write(out);
  // With count 0 the result is just the class id and the terminator, which is an empty list; the
  // fan-out chain ends with one of these.
  for (int i = 0; i < count; ++i) {
    out.write('\n');
    ebs_ObjectFRef(name.c_str()).write(out);
  }
  // The list ends with an end_of_list line, the same terminator the big test writes after its
  // object blocks.
  out.write("\nend_of_list\n");
  return Written(out);
}

// A legacy record that stands for the object in the file `name`.
std::string NamingRecord(const std::string& name) {
  // A single reference record, not a list: when read, it stands for the object in the named file.
  ebs_init();
  esm_OutMemStream out(esm_IO_ASCII);
  ebs_ObjectFRef(name.c_str()).write(out);
  return Written(out);
}

// The files `names` in `dir`, quoted and listed as a refusal of the legacy
// library lists them.
template <size_t N>
std::string ListOfFiles(const std::string& dir, const std::string (&names)[N]) {
  // Joins quoted paths in the order given. For names {a, b, c} it gives "'dir/a', 'dir/b' and
  // 'dir/c'"; with one name there is no separator.
  std::string list;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) list += i + 1 == N ? " and " : ", ";
    list += "'" + file::JoinPath(dir, names[i]) + "'";
  }
  return list;
}

// Texts of the kit's sources that a user has no use for: expressions, check
// macros, status codes, and the legacy library's class names and function
// signatures.
constexpr const char* kSourceTexts[] = {
    "==",    "!=",       "<=",   ">=",   "->",        "()",       "::",      "( ",
    " )",    "RET_CHECK", "CHECK", "options_.", "ParseFromString", "Error in function",
    "ebs_",  "ert_",     "esm_", "vtk_", "returned INTERNAL", "returned INVALID_ARGUMENT"};

// A failure is one line on standard error, headed by the command's name,
// that names what is at fault (a file, or a flag or variable) and carries
// none of the sources' texts.
void ExpectOneLineNaming(const std::string& errors, const std::string& at_fault) {
  // Exactly one newline means one line that ends in a newline. An empty error text or a second
  // line both fail here.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  // An rfind starting at position 0 succeeds only at offset 0, so this is a starts-with check.
  EXPECT_EQ(errors.rfind("face_detect: ", 0), 0u) << errors;
  EXPECT_THAT(errors, HasSubstr(at_fault)) << "the line names what is at fault";
  // Each entry of kSourceTexts is checked on its own, so the failure message shows which source
  // text leaked into the line.
  for (const char* text : kSourceTexts) {
    EXPECT_THAT(errors, Not(HasSubstr(text))) << "no source text for the user";
  }
}

// Each test gets a new scratch directory, a directory of test models and a 640 x 480 RGB image
// with one white 16 x 16 cell to detect.
class FaceDetectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every file the tests write, and the run's out.txt and err.txt, go under this directory.
    dir_ = api_testing::NewDirectory("face_detect");
    // 640 x 480, black with a white cell at (320, 160).
    image_.Allocate(640, 480);
    // The inner loop walks bytes, not pixels, so the column bounds are pixel columns times 3. The
    // cell covers pixels x 320 to 335 and y 160 to 175.
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640 * 3; ++x) {
        image_.Row(y)[x] = (y >= 160 && y < 176 && x >= 320 * 3 && x < 336 * 3) ? 255 : 0;
      }
    }
  }

  // Runs the command with the blank-separated `arguments`.
  CommandRun Command(const std::string& arguments) {
    // Arguments are split on single blanks, so a path given here must not contain a blank.
    // SkipEmpty ignores doubled blanks.
    return Run(absl::StrSplit(arguments, ' ', absl::SkipEmpty()));
  }
  // Every call writes the same out.txt and err.txt, so each run replaces the previous run's
  // captured streams. The big test's drawing cases rely on that fixed out.txt path.
  CommandRun Run(const std::vector<std::string>& arguments,
                 std::chrono::seconds limit = std::chrono::seconds(60),
                 const std::vector<std::string>& environment = {},
                 rlim_t max_file_bytes = RLIM_INFINITY) {
    // These two paths are passed to RunCommand as the child's standard output and standard error
    // files.
    return RunCommand(arguments, environment, file::JoinPath(dir_, "out.txt"),
                      file::JoinPath(dir_, "err.txt"), limit, max_file_bytes);
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = file::JoinPath(dir_, name);
    WriteAll(path, bytes);
    // Returns the full path, so a call can be used directly as a command argument.
    return path;
  }

  // A copy of the test models with `file` replaced by `bytes`.
  std::string ModelsWith(const std::string& name, const std::string& file,
                         const std::string& bytes) {
    // Each `name` must be new within dir_: the files of models_ are copied without the overwrite
    // option, and copying onto a file already there throws.
    const std::string dir = file::JoinPath(dir_, name);
    std::filesystem::copy(models_.path(), dir);
    // The replacement may be empty; several callers write "" and then turn the path into a FIFO, a
    // sparse file or a directory.
    WriteAll(file::JoinPath(dir, file), bytes);
    return dir;
  }

  // A copy of the test models without `file`.
  std::string ModelsWithout(const std::string& name, const std::string& file) {
    const std::string dir = file::JoinPath(dir_, name);
    std::filesystem::copy(models_.path(), dir);
    // remove returns false rather than throwing when the file is absent.
    std::filesystem::remove(file::JoinPath(dir, file));
    return dir;
  }

  // Tests that must not touch the model bundle pass this flag; runs without --models read the
  // bundle.
  std::string Models() { return absl::StrCat("--models=", models_.path()); }

  std::string dir_;
  // Holds the test models for the fixture's lifetime. Its path is the source of every ModelsWith
  // and ModelsWithout copy.
  api_testing::ScopedModelDirectory models_;
  WImageBufferC<unsigned char, 3> image_;
};

TEST_F(FaceDetectTest, PrintsThePlantedFaceAndDrawsIt) {
  std::string png;
  // The PNG encoder is tried first, so a test failure here is about encoding, not about the
  // command.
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
  // No --tracking was given, so no face carries a tracking id.
  EXPECT_THAT(run.output, Not(HasSubstr("trackingID")));

  WImageBufferC<unsigned char, 3> decoded;
  ASSERT_TRUE(SandboxedIfPossibleWImageIO::DecodeImage(ReadAll(drawn), &decoded));
  ASSERT_EQ(decoded.Width(), 640);
  // Byte offset 3 * 316 in row 152 is the frame's top-left pixel. A green box there reads as red 0
  // and green 255.
  const unsigned char* corner = decoded.Row(152) + 3 * 316;
  EXPECT_EQ(corner[0], 0);
  EXPECT_EQ(corner[1], 255) << "the box is drawn green";
  // The image's own corner stays black, so the drawing adds the box over the unchanged image.
  EXPECT_EQ(decoded.Row(0)[0], 0);

  // No face: an empty list.
  const CommandRun empty = Command(absl::StrCat(Models(), " ", path, " --min_face_size=0.5"));
  ASSERT_EQ(empty.status, 0) << empty.errors;
  EXPECT_THAT(empty.output, HasSubstr("\"faces\": []"));

  // Faces that cannot be printed fail the run.
  const CommandRun full = RunCommand({Models(), path}, {}, "/dev/full",
                                     file::JoinPath(dir_, "err.txt"), std::chrono::seconds(60));
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.errors,
            "face_detect: cannot write the faces to standard output: No space left on device\n");
}

// The names in `dir`: a drawing that fails leaves no temporary file.
std::vector<std::string> Names(const std::string& dir) {
  // Sorted so that comparing two listings ignores the directory's iteration order.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The drawing never replaces the image, by any name; it replaces an existing
// file only whole, keeping the file's permissions, and a drawing that fails
// leaves the file there byte for byte and nothing beside it.
TEST_F(FaceDetectTest, DrawingReplacesItsTargetWholeAndNeverTheImage) {
  // The image is written into a directory of its own, so Names() can check what is left there
  // after each run.
  std::string png;
  ASSERT_TRUE(SandboxedIfPossibleWImageIO::EncodePNG(image_, &png));
  const std::string dir = file::JoinPath(dir_, "drawings");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string image = file::JoinPath(dir, "face.png");
  WriteAll(image, png);
  const std::string symbolic = file::JoinPath(dir, "symbolic.png");
  const std::string hard = file::JoinPath(dir, "hard.png");
  // The symbolic link is relative, so it resolves against its own directory. The hard link shares
  // the image's inode under a second name.
  ASSERT_EQ(symlink("face.png", symbolic.c_str()), 0);
  ASSERT_EQ(link(image.c_str(), hard.c_str()), 0);
  const std::string models = Models();
  const std::string size = "--min_face_size=0.05";
  // Pairs of (draw target, image read): the same file by path, through a symbolic link, through a
  // hard link, and read through the link while drawing to the real path. Each must be refused with
  // usage status 2 and print nothing.
  const std::pair<std::string, std::string> same_files[] = {
      {image, image}, {symbolic, image}, {hard, image}, {image, symbolic}};
  for (const auto& [draw, read] : same_files) {
    SCOPED_TRACE(draw + " " + read);
    const CommandRun run = Run({models, "--draw=" + draw, read});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "face_detect: --draw=" + draw + " names the image file " + read +
                              " itself: write the drawing to another file\n");
    EXPECT_EQ(run.output, "");
  }
  // After all four refusals the image still holds the PNG byte for byte.
  EXPECT_EQ(ReadAll(image), png);

  // Nor any other file the run reads: a link to a model, a flag file that
  // names itself as the drawing, a link to the file that the landmark
  // module names (known only once it is read). All stay byte for byte as
  // they were.
  const std::string model_file = file::JoinPath(models_.path(), "fssd_25_8bit_v1.tflite");
  const std::string model_link = file::JoinPath(dir, "model.png");
  ASSERT_EQ(symlink(model_file.c_str(), model_link.c_str()), 0);
  const std::string model_bytes = ReadAll(model_file);
  const std::string flag_file = file::JoinPath(dir, "flags.png");
  // The flag file sets --draw to its own path, so the drawing would overwrite the very file that
  // supplied the flag.
  const std::string flag_line = "--draw=" + flag_file + "\n";
  WriteAll(flag_file, flag_line);
  // The landmark module is written under another name, and LMprec_600.emd becomes a reference to
  // ./landmarks.emd. The file the run reads is then known only after the reference is parsed.
  const std::string modules = ModelsWith("named_module", "LMprec_600.emd", "");
  ASSERT_TRUE(human_sensing::testing::WriteLegacyTestModules(modules));
  const std::string named = file::JoinPath(modules, "landmarks.emd");
  ASSERT_EQ(rename(file::JoinPath(modules, "LMprec_600.emd").c_str(), named.c_str()), 0);
  const std::string naming = NamingRecord("./landmarks.emd");
  WriteAll(file::JoinPath(modules, "LMprec_600.emd"), naming);
  const std::string named_link = file::JoinPath(dir, "named.png");
  ASSERT_EQ(symlink(named.c_str(), named_link.c_str()), 0);
  const std::string named_bytes = ReadAll(named);
  // Each case pairs a command line with the start of its refusal; the loop adds the common ending.
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } read_files[] = {
      {{models, "--draw=" + model_link, image},
       "--draw=" + model_link + " names the model file " + model_file},
      {{models, "--flagfile=" + flag_file, image},
       "--draw=" + flag_file + " names the flag file " + flag_file},
      {{"--models=" + modules, "--landmarks", "--draw=" + named_link, image},
       "--draw=" + named_link + " names the file " + named},
  };
  // Each refusal must be a usage error (status 2) that prints no faces.
  for (const auto& c : read_files) {
    SCOPED_TRACE(c.message);
    const CommandRun run = Run(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors,
              "face_detect: " + c.message + ", which the run reads: write the drawing to another "
              "file\n");
    EXPECT_EQ(run.output, "");
  }
  // EXPECT_TRUE on == keeps a mismatch from printing the whole binary model into the log, which
  // EXPECT_EQ would do.
  EXPECT_TRUE(ReadAll(model_file) == model_bytes) << "the model changed";
  EXPECT_EQ(ReadAll(flag_file), flag_line);
  EXPECT_TRUE(ReadAll(named) == named_bytes) << "the named module changed";
  // The links are removed before Names() takes its snapshot, so the listing compared later holds
  // only files the failure cases must leave alone.
  ASSERT_EQ(unlink(model_link.c_str()), 0);
  ASSERT_EQ(unlink(flag_file.c_str()), 0);

  // Failures over an existing file: no format for the extension, a WebP
  // wider than the format allows, a file size limit that the drawing
  // passes after its temporary file is made (root is held to it too), a
  // directory.
  const std::string wide = Write("wide.pgm", "P5 16400 16 255\n" + std::string(16400 * 16, 0));
  // A successful drawing of the image. Its size sets the file-size limit, and later cases compare
  // replaced files against it.
  const CommandRun drawn = Run({models, size, "--draw=" + file::JoinPath(dir, "first.png"), image});
  ASSERT_EQ(drawn.status, 0) << drawn.errors;
  // Half of this size becomes the limited case's RLIMIT_FSIZE. The write is then cut partway
  // through the drawing.
  const int64_t drawing_bytes = std::filesystem::file_size(file::JoinPath(dir, "first.png"));
  // The limit falls inside the drawing, well after the printed faces.
  ASSERT_LT(static_cast<int64_t>(drawn.output.size()), drawing_bytes / 2);
  // Every failing target is filled with this text first, so a partial or complete replacement
  // shows as a change.
  const std::string old = "an earlier drawing";
  const std::string gif = file::JoinPath(dir, "old.gif");
  const std::string webp = file::JoinPath(dir, "old.webp");
  const std::string limited = file::JoinPath(dir, "old.png");
  const std::string directory = file::JoinPath(dir, "directory.png");
  for (const std::string& path : {gif, webp, limited}) WriteAll(path, old);
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  // Taken before the failures, so a temporary file left beside a target shows up as an extra name.
  const std::vector<std::string> names = Names(dir);
  const struct {
    std::string draw;
    std::string image;
    std::string message;
    // Cases that give no limit leave file sizes unlimited.
    rlim_t max_file_bytes = RLIM_INFINITY;
  } failures[] = {
      {gif, image,
       "cannot write " + gif + ": the drawing's format comes from its extension, which must be "
       "png, jpg, jpeg or webp"},
      {webp, wide, "cannot write " + webp + ": the image could not be encoded as WebP"},
      {limited, image, "cannot write " + limited + ": File too large",
       static_cast<rlim_t>(drawing_bytes / 2)},
      {directory, image, "cannot write " + directory + ": not a regular file"},
  };
  // Failures to write a drawing exit with status 1, unlike refusals of the target, which exit with
  // 2.
  for (const auto& f : failures) {
    SCOPED_TRACE(f.draw);
    const CommandRun run = Run({models, size, "--draw=" + f.draw, f.image},
                               std::chrono::seconds(60), {}, f.max_file_bytes);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, "face_detect: " + f.message + "\n");
    EXPECT_EQ(run.output, "") << "a run whose drawing fails prints no faces";
  }

  // Nor the file behind standard output, where the faces go ("face_detect
  // --draw=out.png IMAGE > out.png"), by its name or through a link to
  // /proc/self/fd/1; the file keeps what the command printed, here only
  // its refusal in standard error's file.
  const std::string out = file::JoinPath(dir, "out.png");
  // Standard error goes to the fixture's err.txt, outside `dir`, so the refusal does not add a
  // name to `dir`.
  const std::string err = file::JoinPath(dir_, "err.txt");
  const std::string to_stdout = file::JoinPath(dir, "stdout.png");
  // The link is resolved by the command, so /proc/self/fd/1 leads to the command's own standard
  // output, here `out`.
  ASSERT_EQ(symlink("/proc/self/fd/1", to_stdout.c_str()), 0);
  for (const std::string& draw : {out, to_stdout}) {
    SCOPED_TRACE(draw);
    // RunCommand is used directly so that standard output is `out` itself, the file the drawing
    // names.
    const CommandRun run =
        RunCommand({models, size, "--draw=" + draw, image}, {}, out, err, std::chrono::seconds(60));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.errors, "face_detect: --draw=" + draw +
                              " names the file behind standard output, where the command "
                              "prints: write the drawing to another file\n");
    // `run.output` is the content of `out`, which must stay empty: the command printed nothing and
    // drew nothing there.
    EXPECT_EQ(run.output, "");
  }
  // Through standard error, the refusal stays in its file.
  const CommandRun refused = RunCommand({models, size, "--draw=" + out, image}, {},
                                        file::JoinPath(dir_, "out.txt"), out,
                                        std::chrono::seconds(60));
  // Here standard error is `out`, so the refusal is about the file behind standard error.
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.errors, HasSubstr("names the file behind standard error"));
  // With the link and `out` gone, the listing must match the snapshot exactly: no temporary files
  // were left.
  ASSERT_EQ(unlink(to_stdout.c_str()), 0);
  ASSERT_EQ(unlink(out.c_str()), 0);
  EXPECT_EQ(Names(dir), names);
  for (const std::string& path : {gif, webp, limited}) EXPECT_EQ(ReadAll(path), old) << path;

  // A drawing replaces an existing file in any case of its extension,
  // keeping its permissions, and writes through a link to one.
  const std::string upper = file::JoinPath(dir, "upper.PNG");
  // `upper` checks that the extension is matched in any case (.PNG); `to_linked` checks writing
  // through a symbolic link to an existing file.
  const std::string linked = file::JoinPath(dir, "linked.png");
  const std::string to_linked = file::JoinPath(dir, "to_linked.png");
  for (const std::string& path : {upper, linked}) WriteAll(path, old);
  // A mode other than the default, so the check below tells whether the replacement kept the old
  // file's mode.
  ASSERT_EQ(chmod(upper.c_str(), 0640), 0);
  ASSERT_EQ(symlink("linked.png", to_linked.c_str()), 0);
  for (const std::string& draw : {upper, to_linked}) {
    const CommandRun run = Run({models, size, "--draw=" + draw, image});
    ASSERT_EQ(run.status, 0) << run.errors;
  }
  struct stat info;
  ASSERT_EQ(stat(upper.c_str(), &info), 0);
  // Only the permission bits are compared, not the file type bits.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  ASSERT_EQ(lstat(to_linked.c_str(), &info), 0);
  // lstat looks at the link itself: the drawing went through the link to its target, and the link
  // was not replaced by a file.
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  const std::string first = ReadAll(file::JoinPath(dir, "first.png"));
  // Same image and flags as first.png, so both drawings must equal it byte for byte.
  EXPECT_EQ(ReadAll(upper), first);
  EXPECT_EQ(ReadAll(linked), first);
  // None of the drawings touched the image.
  EXPECT_EQ(ReadAll(image), png);
}

TEST_F(FaceDetectTest, ReadsPgmThroughItsReader) {
  WImageBufferC<unsigned char, 1> gray;
  gray.Allocate(640, 480);
  for (int y = 0; y < 480; ++y) {
    // Byte 3 * x is the red sample. The image is only black and white, so this copies its gray
    // level exactly.
    for (int x = 0; x < 640; ++x) gray.Row(y)[x] = image_.Row(y)[3 * x];
  }
  const std::string path = file::JoinPath(dir_, "face.pgm");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  // EncodePGM returns null on success, as this check and WritePhoto both assume.
  ASSERT_EQ(image_wimage::EncodePGM(gray, file), nullptr);
  // The file is closed before the command runs, so the command reads the complete PGM.
  std::fclose(file);
  const CommandRun run = Command(absl::StrCat(Models(), " --min_face_size=0.05 ", path));
  ASSERT_EQ(run.status, 0) << run.errors;
  // The gray test model's face: no shift.
  EXPECT_THAT(run.output, HasSubstr("\"frame\": {\"x\": 312, \"y\": 152, \"width\": 32"));
}

// Bad files, bad models and bad command lines, and good files of the kinds a
// reader meets: each run ends within 10 s and under 1 GiB with the
// documented status, and a failure with exactly one line on standard error
// that names the cause. Prints each run's time and memory.
TEST_F(FaceDetectTest, EveryInputEndsQuicklyInBoundedMemory) {
  std::string png, jpeg, progressive, webp, lossless;
  ASSERT_TRUE(SandboxedIfPossibleWImageIO::EncodePNG(image_, &png));
  ASSERT_TRUE(SandboxedIfPossibleWImageIO::EncodeJPEG(image_, 90, &jpeg));
  // JPEGMem::Compress encodes the same 640 x 480 pixels, using the image's row step so each row's
  // stride is respected.
  ASSERT_TRUE(JPEGMem::Compress(image_.ImageData(), 640, 480, image_.RowStep(),
                                JPEGMem::FORMAT_RGB, 90, true, "", &progressive));
  ASSERT_TRUE(SandboxedIfPossibleWImageIO::EncodeWebP(image_, 80, &webp));
  ASSERT_TRUE(SandboxedIfPossibleWImageIO::EncodeLosslessWebP(image_, &lossless));
  const std::string good = Write("good.png", png);
  // A FIFO with no writer would block a reader on open or read. The 10 s limit turns such a block
  // into a failed case.
  const std::string fifo = file::JoinPath(dir_, "fifo.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = Write("huge.png", "");  // 3 GiB, none of it on disk
  // truncate extends the empty file to 3 GiB without writing data, so the file is sparse; the end
  // of the test removes it.
  ASSERT_EQ(truncate(huge.c_str(), int64_t{3} << 30), 0);
  const std::string empty_models = file::JoinPath(dir_, "no_models");
  ASSERT_EQ(mkdir(empty_models.c_str(), 0700), 0);
  const std::string models = Models();
  const std::string rgb_model = "fssd_25_8bit_v1.tflite";
  // Kept so cases can build models from its bytes, such as the half-length cut model and the RGB
  // network under the gray names.
  const std::string model = ReadAll(file::JoinPath(models_.path(), rgb_model));
  // This directory doubles as the model directory for the drawing refusals: if a run read it, the
  // run would fail with status 1 instead of the expected refusal.
  const std::string zero_model = ModelsWith("zero_model", rgb_model, "");
  const std::string no_contours = ModelsWithout("no_contours", "contours.tfl");
  const std::string no_tracker = ModelsWithout("no_tracker", "MFT_fssd_fastgray.pb");
  const std::string bad_tracker = ModelsWith("bad_tracker", "MFT_fssd_fastgray.pb", "garbage\n");
  // The full expected line, including its newline, shared by the cases with and without
  // --tracking.
  const std::string no_tracker_line =
      "no tracker configuration: " + no_tracker +
      " has no MFT_fssd_fastgray.pb, which every run needs (the detector makes its tracker "
      "whether or not --tracking is given); it comes with the model bundle: give its directory "
      "with --models=DIR or VANTOR_FACE_DETECTOR_RESOURCES\n";
  // Networks that do not fit the detector: the RGB and gray ones under each
  // other's names, one that takes a single input size, one of an int8 input
  // and one with three output pairs for the four anchor layers.
  using sarvell::engine_testing::BuildSsdTestModel;
  using sarvell::engine_testing::SsdTestModelFault;
  const std::string gray_model = "fssd_25_8bit_gray_v1.tflite";
  const std::string accurate_gray_model = "fssd_100_8bit_gray_v1.tflite";
  // The RGB network's bytes under a gray network's file name.
  const std::string rgb_as_gray = ModelsWith("rgb_as_gray", gray_model, model);
  const std::string rgb_as_accurate_gray =
      ModelsWith("rgb_as_accurate_gray", accurate_gray_model, model);
  const std::string gray_as_rgb =
      ModelsWith("gray_as_rgb", rgb_model, ReadAll(file::JoinPath(models_.path(), gray_model)));
  // Built networks under the RGB model's file name, each unfit for the detector in one way named
  // by its SsdTestModelFault value.
  const std::string one_size = ModelsWith(
      "one_size", rgb_model, BuildSsdTestModel(3, 0, SsdTestModelFault::kFixedInputSize));
  const std::string int8_input =
      ModelsWith("int8_input", rgb_model, BuildSsdTestModel(3, 0, SsdTestModelFault::kInt8Input));
  const std::string three_layers = ModelsWith(
      "three_layers", rgb_model, BuildSsdTestModel(3, 0, SsdTestModelFault::kThreeLayers));
  // A small all-zero gray image. The case giving it expects the gray network's file to be
  // reported, so gray images run on the gray network.
  const std::string gray_image = Write("gray.pgm", "P5 64 48 255\n" + std::string(64 * 48, 0));
  // The shared start of each misfit refusal; each case appends the reason.
  const auto misfit = [&](const std::string& models, const std::string& file) {
    return "detection failed: The model from " + models + "/" + file +
           " does not fit the detector: ";
  };
  // JPEGs that cost far more to decode than their pixels, at the cap of
  // --max_image_mb=1 (262144 pixels, 512 x 512): the decoder's bounds scale
  // with the cap, so these rows show what the default cap does to files of
  // 8192 x 8192 (the repeated scans take 38 s there unbounded).
  const std::string small_cap = "--max_image_mb=1";
  // Rows of constant value 90, 512 pixels wide, for the three- and four-component JPEGs below.
  const std::vector<unsigned char> rgb_row(512 * 3, 90), cmyk_row(512 * 4, 90);
  // jpeg_simple_progression gives libjpeg's standard progressive scan script.
  const auto progression = [](jpeg_compress_struct* c) { jpeg_simple_progression(c); };
  // The refusal expects a limit of 24 samples per pixel of the 262144-pixel cap, which is
  // 6,291,456 samples. The first 27 scans decode 6,553,600, which passes it, so decoding stops
  // there. Without --max_image_mb=1 the same file decodes within the default cap.
  const std::string repeated_scans = Write(
      "repeated_scans.jpg",
      jpeg_testing::RepeatLastScan(
          jpeg_testing::LibjpegFile(rgb_row, 3, 512, JCS_RGB, progression), 480));
  // 512 x 512 pixels in 4 components take 1,048,576 coefficients, which is 4 times the
  // 262144-pixel cap, so the progressive file is refused. The baseline file of the same pixels
  // reads.
  const std::string progressive_cmyk = Write(
      "progressive_cmyk.jpg", jpeg_testing::LibjpegFile(cmyk_row, 4, 512, JCS_CMYK, progression));
  const std::string cmyk_at_cap =
      Write("cmyk_at_cap.jpg", jpeg_testing::LibjpegFile(cmyk_row, 4, 512, JCS_CMYK));
  // Flag files.
  const std::string not_flags = Write("not_flags.txt", "--landmarks\nlandmarks\n");
  // The comment line is skipped, so the error is about --bogus and names the flag file.
  const std::string bogus_flags = Write("bogus.flags", "# a comment\n--bogus\n");
  const std::string slow_flags = Write("slow.flags", "--mode=slow\n");
  // The file names itself, so reading it loops until the limit of 8 flag files stops it.
  const std::string looping = file::JoinPath(dir_, "loop.flags");
  // The path is absolute, so it resolves the same wherever the command runs.
  WriteAll(looping, "--flagfile=" + looping + "\n");
  // Tracker configurations that must be refused without blocking or reading.
  const std::string tracker_config = "MFT_fssd_fastgray.pb";
  const std::string fifo_tracker = ModelsWith("fifo_tracker", tracker_config, "");
  // The copied configuration is removed and a FIFO is made in its place. Reading it would block,
  // so it must be refused before it is opened for reading.
  const std::string fifo_config = file::JoinPath(fifo_tracker, tracker_config);
  ASSERT_EQ(unlink(fifo_config.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo_config.c_str(), 0600), 0);
  const std::string huge_tracker = ModelsWith("huge_tracker", tracker_config, "");
  const std::string huge_config = file::JoinPath(huge_tracker, tracker_config);
  // Sparse like `huge`. The configuration limit is 1 MiB, so only the size should be checked, and
  // nothing should be read.
  ASSERT_EQ(truncate(huge_config.c_str(), int64_t{3} << 30), 0);
  // Landmark module files: a FIFO, 3 GiB (none of it on disk), seven files
  // each naming the next one ten times, and a link out of the model
  // directory to a file whose contents must not show.
  const std::string module = "LMprec_600.emd";
  const std::string fifo_module = ModelsWith("fifo_module", module, "");
  // The FIFO takes the landmark module's name, the way the tracker's FIFO took its name.
  const std::string fifo_module_file = file::JoinPath(fifo_module, module);
  ASSERT_EQ(unlink(fifo_module_file.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo_module_file.c_str(), 0600), 0);
  const std::string huge_module = ModelsWith("huge_module", module, "");
  const std::string huge_module_file = file::JoinPath(huge_module, module);
  ASSERT_EQ(truncate(huge_module_file.c_str(), int64_t{3} << 30), 0);
  // LMprec_600.emd names f1 ten times, f1 to f5 each name the next file ten times, and f6 is an
  // empty list. Fully expanded, f6 would be loaded 10^6 times, far past the 10000-load limit in
  // the expected message.
  const std::string fan_out = ModelsWith("fan_out", module, NamingList("./f1.emd", 10));
  for (int level = 1; level < 6; ++level) {
    WriteAll(file::JoinPath(fan_out, absl::StrCat("f", level, ".emd")),
             NamingList(absl::StrCat("./f", level + 1, ".emd"), 10));
  }
  WriteAll(file::JoinPath(fan_out, "f6.emd"), NamingList("./f6.emd", 0));
  // secret.emd is a symbolic link to a file outside the model directory, made once `secret`
  // exists. The refusal names the file name read from the data.
  const std::string link_out = ModelsWith("link_out", module, NamingList("./secret.emd", 1));
  const std::string garbage_module = ModelsWith("garbage_module", module, "garbage\n");
  // The test modules, with a classifier module in the landmark module's
  // place, and with the landmark module alone.
  const std::string classifier_module = ModelsWith("classifier_module", module, "");
  ASSERT_TRUE(human_sensing::testing::WriteLegacyTestModules(classifier_module));
  // The joy classifier's bytes replace the landmark module, so the file loads but is of the wrong
  // class.
  WriteAll(file::JoinPath(classifier_module, module),
           ReadAll(file::JoinPath(classifier_module, "BCLjoy_200.emd")));
  const std::string all_modules = ModelsWith("all_modules", module, "");
  ASSERT_TRUE(human_sensing::testing::WriteLegacyTestModules(all_modules));
  const std::string landmark_only = ModelsWith("landmark_only", module, "");
  ASSERT_TRUE(human_sensing::testing::WriteLegacyTestModules(landmark_only));
  // Only the landmark module is left, so the refusal lists just the three classifier modules.
  for (const char* classifier :
       {"BCLlefteyeclosed_200.emd", "BCLrighteyeclosed_200.emd", "BCLjoy_200.emd"}) {
    ASSERT_EQ(unlink(file::JoinPath(landmark_only, classifier).c_str()), 0);
  }
  const std::string secret = Write("secret.txt", "TOPSECRET " + std::string(100, 'x'));
  // The link is absolute and leaves the model directory, whereas the reference inside the data is
  // the relative ./secret.emd.
  ASSERT_EQ(symlink(secret.c_str(), file::JoinPath(link_out, "secret.emd").c_str()), 0);
  // Landmark modules that build far more than their bytes: one naming a
  // list of 80,000 objects 1000 times, and one list of 19 million objects
  // (254 MiB, under the cap for legacy files).
  ebs_init();
  // ASCII legacy output. The bytes up to header_size are the list's class id; the 10,000 integer
  // objects after it form a block that can be repeated.
  esm_OutMemStream records(esm_IO_ASCII);
  ebs_classId("ebs_ObjectList").write(records);
  const size_t header_size = static_cast<size_t>(records.size());
  for (int i = 0; i < 10000; ++i) {
    records.write('\n');
    ebs_IntObj(1).write(records);
  }
  const std::string written = Written(records);
  const std::string list_header = written.substr(0, header_size);
  // Each block adds 10,000 objects, so 8 blocks give 80,000 and 1900 blocks give 19,000,000.
  const std::string block = written.substr(header_size);  // 10,000 objects
  const std::string list_end = "\nend_of_list\n";
  // a.ebs is named 1000 times and holds 80,000 objects, which would build 80 million objects,
  // beyond the cap of 1,000,000 in the expected message.
  const std::string copies = ModelsWith("copies", module, NamingList("./a.ebs", 1000));
  std::string copied = list_header;
  for (int i = 0; i < 8; ++i) copied += block;
  WriteAll(file::JoinPath(copies, "a.ebs"), copied + list_end);
  const std::string big_list = ModelsWith("big_list", module, "");
  const std::string big_list_file = file::JoinPath(big_list, module);
  {
    // The scope closes the stream before any run reads the file, and good() catches a short write.
    std::ofstream out(big_list_file, std::ios::binary);
    out << list_header;
    for (int i = 0; i < 1900; ++i) out << block;
    out << list_end;
    ASSERT_TRUE(out.good());
  }
  // The four modules of --landmarks --classifications in text, each within
  // the limits of the legacy reads alone but not together (the landmark
  // module and every attribute module are one read): 40 MiB of blanks after
  // the first line of each, and 30,000 more nodes in each one's first graph.
  const std::string text_modules[] = {
      human_sensing::testing::LandmarkModuleRecord(false),
      human_sensing::testing::AttributeModuleRecord(
          human_sensing::testing::kLeftEyeClosed.factor,
          human_sensing::testing::kLeftEyeClosed.offset, false),
      human_sensing::testing::AttributeModuleRecord(
          human_sensing::testing::kRightEyeClosed.factor,
          human_sensing::testing::kRightEyeClosed.offset, false),
      human_sensing::testing::AttributeModuleRecord(human_sensing::testing::kJoy.factor,
                                                    human_sensing::testing::kJoy.offset, false)};
  // The file names of the four text records above, in the same order. The last is the joy module,
  // the one whose read passes the shared limits.
  const std::string module_names[] = {module, "BCLlefteyeclosed_200.emd",
                                      "BCLrighteyeclosed_200.emd", "BCLjoy_200.emd"};
  // Two directories, each getting all four modules: one padded with blanks, one with extra graph
  // nodes.
  const std::string blank_modules = ModelsWith("blank_modules", module, "");
  const std::string node_modules = ModelsWith("node_modules", module, "");
  std::vector<std::string> large_modules;
  for (int i = 0; i < 4; ++i) {
    const std::string& record = text_modules[i];
    // The padding goes after the first line, so the record still begins with the class line that
    // the parser needs.
    const size_t first_line = record.find('\n') + 1;
    large_modules.push_back(file::JoinPath(blank_modules, module_names[i]));
    std::ofstream blanks(large_modules.back(), std::ios::binary);
    blanks << record.substr(0, first_line);
    const std::string mebibyte(1 << 20, ' ');
    // 40 MiB per module: three come to about 120 MiB, below the shared limit of 134,217,728 bytes
    // (128 MiB), and the fourth passes it. So the error names the joy module and lists all four as
    // read.
    for (int m = 0; m < 40; ++m) blanks << mebibyte;
    blanks << record.substr(first_line);
    ASSERT_TRUE(blanks.good());
    // The insertion point is just past the line holding "nodes:". If that text were missing, both
    // finds would give npos and npos + 1 wraps to 0, which the assertion catches.
    const size_t nodes = record.find('\n', record.find("nodes:")) + 1;
    ASSERT_NE(nodes, 0u);
    large_modules.push_back(file::JoinPath(node_modules, module_names[i]));
    std::ofstream more(large_modules.back(), std::ios::binary);
    more << record.substr(0, nodes);
    // 30,000 node lines per module, ids 1000 to 30999. Three modules add 90,000 and the fourth
    // passes the shared cap of 100000 graph nodes.
    for (int id = 1000; id < 31000; ++id) {
      more << "  id = " << id << " bf = 0X80000000 pos = ( 0, 0, 0 )\n";
    }
    more << record.substr(nodes);
    ASSERT_TRUE(more.good());
  }
  // A joy module that warps the whole patch, its graph repeating the
  // landmark ids 200 times more: it loads, and its warp onto the first face
  // has more points than a warp solves for.
  const std::string wide_warp = ModelsWith("wide_warp", module, "");
  ASSERT_TRUE(human_sensing::testing::WriteLegacyTestModules(wide_warp));
  {
    std::string record = text_modules[3];
    // The exact spacing of the record's text must match for the replacement to find it.
    const std::string no_full_warp = "full warp =            false";
    const size_t full_warp = record.find(no_full_warp);
    ASSERT_NE(full_warp, std::string::npos);
    record.replace(full_warp, no_full_warp.size(), "full warp =            true");
    const size_t nodes = record.find('\n', record.find("nodes:")) + 1;
    ASSERT_NE(nodes, 0u);
    std::ofstream more(file::JoinPath(wide_warp, module_names[3]), std::ios::binary);
    more << record.substr(0, nodes);
    // The 200 nodes cycle through these six ids. Their positions run from -6 to 6 in x and from -5
    // to 5 in y, so the warp gets many points.
    const int ids[] = {0, 1, 9, 45, 240, 241};
    for (int i = 0; i < 200; ++i) {
      more << "  id = " << ids[i % 6] << " bf = 0X80000000 pos = ( " << i % 13 - 6 << ", "
           << i % 11 - 5 << ", 0 )\n";
    }
    more << record.substr(nodes);
    ASSERT_TRUE(more.good());
  }
  // Joy modules whose node id map (in place of none) gives a key twice, or
  // lists its keys out of order.
  const auto with_node_id_map = [&](const std::string& name, const std::string& map) {
    // The other modules come from the writer; only the joy module is replaced by the edited text.
    const std::string dir = ModelsWith(name, module, "");
    // EXPECT rather than ASSERT, because ASSERT macros need a function returning void and this
    // lambda returns the directory.
    EXPECT_TRUE(human_sensing::testing::WriteLegacyTestModules(dir));
    std::string record = text_modules[3];
    const size_t field = record.find("node id map");
    const std::string null = "ebs_ObjectRef to NULL";
    // The null reference is looked for only after the "node id map" field, so an earlier null
    // reference in the record is left alone.
    const size_t at = record.find(null, field);
    EXPECT_NE(field, std::string::npos);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) record.replace(at, null.size(), map);
    WriteAll(file::JoinPath(dir, module_names[3]), record);
    return dir;
  };
  // Key 0 is given to both LeftEye and Nose.
  const std::string repeated_key = with_node_id_map(
      "repeated_key", "ebs_IntAssoc\n0 = LeftEye\n1 = RightEye\n0 = Nose\nend_of_list\n");
  // A set whose entries are keyed 27 and then 25, so the keys descend.
  const std::string unordered_keys = with_node_id_map(
      "unordered_keys",
      "ebs_ObjectISet 1.00\nfill merge size = 3\nblock size = 2\nsize = 2\n27 = NULL\n"
      "25 = NULL\n");
  // The classifier modules are there (empty: the landmark module is read
  // first), so each run gets as far as reading the landmark module.
  for (const std::string& dir :
       {fifo_module, huge_module, fan_out, link_out, garbage_module, copies, big_list}) {
    // Empty files are enough: the landmark module is read first and fails, so the classifier
    // modules are never parsed.
    for (const char* classifier :
         {"BCLlefteyeclosed_200.emd", "BCLrighteyeclosed_200.emd", "BCLjoy_200.emd"}) {
      WriteAll(file::JoinPath(dir, classifier), "");
    }
  }
  // Model files that are there but are no regular files, each in a copy of
  // the test models that has the legacy modules too (empty). The refusal
  // names the file.
  const auto not_regular = [&](const std::string& file, const std::string& kind) {
    // A fresh copy of the test models per call, named after the kind and the file, so ModelsWith
    // gets a new directory each time.
    const std::string dir = ModelsWith(kind + "_" + file, file, "");
    for (const char* legacy : {"LMprec_600.emd", "BCLlefteyeclosed_200.emd",
                               "BCLrighteyeclosed_200.emd", "BCLjoy_200.emd"}) {
      // Every legacy module except the one being replaced gets an empty placeholder, so the run
      // finds them all and reaches the file at fault.
      if (legacy != file) WriteAll(file::JoinPath(dir, legacy), "");
    }
    const std::string path = file::JoinPath(dir, file);
    EXPECT_EQ(unlink(path.c_str()), 0);
    // "fifo" makes a FIFO, "dir" makes a directory, and any other kind makes a symbolic link to
    // /dev/zero. Each is refused as not a regular file.
    EXPECT_EQ(kind == "fifo"  ? mkfifo(path.c_str(), 0600)
              : kind == "dir" ? mkdir(path.c_str(), 0700)
                              : symlink("/dev/zero", path.c_str()),
              0);
    struct {
      std::string models, message, path;
    } refused = {"--models=" + dir, "cannot read " + path + ": not a regular file", path};
    return refused;
  };
  const auto rgb_fifo = not_regular(rgb_model, "fifo");
  const auto rgb_dir = not_regular(rgb_model, "dir");
  const auto rgb_zero = not_regular(rgb_model, "zero");
  const auto gray_dir = not_regular("fssd_25_8bit_gray_v1.tflite", "dir");
  const auto tracker_dir = not_regular("MFT_fssd_fastgray.pb", "dir");
  const auto tracker_zero = not_regular("MFT_fssd_fastgray.pb", "zero");
  const auto contour_fifo = not_regular("contours.tfl", "fifo");
  const auto module_dir = not_regular("LMprec_600.emd", "dir");
  const auto module_zero = not_regular("LMprec_600.emd", "zero");
  const auto classifier_fifo = not_regular("BCLjoy_200.emd", "fifo");
  // Drawings refused before the models and the image are read.
  const std::string zero = "--models=" + zero_model;
  // A path two levels below a directory that does not exist, so the drawing's file cannot be
  // created.
  const std::string no_dir = dir_ + "/no/dir/x.png";
  const std::string dir_draw = file::JoinPath(dir_, "directory.png");
  ASSERT_EQ(mkdir(dir_draw.c_str(), 0700), 0);
  const std::string fifo_draw = file::JoinPath(dir_, "fifo_drawing.png");
  ASSERT_EQ(mkfifo(fifo_draw.c_str(), 0600), 0);
  const std::string gif = file::JoinPath(dir_, "drawing.gif");
  // The real model file, which the .png link below points to. The refusal names this path rather
  // than the link.
  const std::string rgb_model_file = file::JoinPath(models_.path(), rgb_model);
  const std::string model_link = file::JoinPath(dir_, "model.png");
  ASSERT_EQ(symlink(rgb_model_file.c_str(), model_link.c_str()), 0);
  // Where Run() sends standard output, and links to the command's streams.
  const std::string standard_output = file::JoinPath(dir_, "out.txt");
  // Links to the command's own standard output and standard error, resolved inside the command.
  const std::string to_output = file::JoinPath(dir_, "stdout.png");
  ASSERT_EQ(symlink("/proc/self/fd/1", to_output.c_str()), 0);
  const std::string to_errors = file::JoinPath(dir_, "stderr.png");
  ASSERT_EQ(symlink("/proc/self/fd/2", to_errors.c_str()), 0);
  // Each case runs once with a 10 s limit. Worked numbers: pixels are counted at 4 bytes, so 640 x
  // 480 takes 1.172 MiB, and --max_image_mb=1 allows 262144 pixels. "P5 64 48 255\n" is 13 bytes,
  // so 1013 of 13 + 3072 = 3085 bytes are present. 100000 x 100000 bytes are about 9537 MiB.
  const struct {
    std::string name;
    std::vector<std::string> arguments;
    int status;
    // Matched as a substring of the one error line.
    std::string message;  // in the one line of a failure
    // What that line must name: the file at fault (the image, the last
    // argument, unless given), or the flag or variable.
    std::string names = "";
    // Variables set for this run only, each given as NAME=value.
    std::vector<std::string> environment = {};
  } cases[] = {
      // Image files that do not read.
      {"no such file", {models, dir_ + "/missing.png"}, 1,
       "cannot read " + dir_ + "/missing.png: no such file"},
      {"FIFO", {models, fifo}, 1, "cannot read " + fifo + ": not a regular file"},
      {"directory", {models, dir_}, 1, "not a regular file"},
      {"3 GiB file", {models, huge}, 1, "is 3072 MiB, above the limit of 256 MiB for image files"},
      {"file above --max_file_mb",
       {models, "--max_file_mb=1", Write("big.pgm", "P5 2048 1024 255\n" + std::string(2 << 20, 0))},
       1, "is 2 MiB, above the limit of 1 MiB for image files"},
      {"text", {models, Write("notes.txt", "not an image\n")}, 1,
       "is not a PNG, JPEG, WebP or PGM image"},
      {"PGM of 0 x 10^9", {models, Write("empty.pgm", "P5\n0 1000000000\n255\n")}, 1,
       "holds a 0 x 1000000000 image: it has no pixels"},
      {"PGM of maxval 0", {models, Write("maxval0.pgm", std::string("P5 2 2 0\n\0\0\0\0", 13))}, 1,
       "is not a readable PGM image: its largest sample value is 0"},
      {"PGM cut short", {models, Write("cut.pgm", "P5 64 48 255\n" + std::string(1000, 0))}, 1,
       "is a PGM image cut short: the file has 1013 of the 3085 bytes that its header and 64 x "
       "48 pixels take"},
      {"PGM of 100000 x 100000", {models, Write("large.pgm", "P5 100000 100000 255\n")}, 1,
       "holds a 100000 x 100000 image: its pixels take 9537 MiB, above the limit of 256 MiB"},
      {"PNG of 16000 x 16000 zeros", {models, Write("zeros.png", ZeroPng(16000, 16000, 0, 8))}, 1,
       "holds a 16000 x 16000 image: its pixels take 976.6 MiB, above the limit of 256 MiB"},
      {"PNG header of 65500 x 65500",
       {models, Write("header.png", ZeroPng(65500, 65500, 2, 8, false, 1 << 20))}, 1,
       "holds a 65500 x 65500 image"},
      {"JPEG header of 65500 x 65500", {models, Write("header.jpg", WithJpegSize(jpeg, 65500, 65500))},
       1, "holds a 65500 x 65500 image"},
      {"WebP header of 16384 x 16384", {models, Write("header.webp", HugeWebP(lossless))}, 1,
       "holds a 16384 x 16384 image"},
      {"progressive JPEG repeating its last scan", {models, small_cap, repeated_scans}, 1,
       "is a JPEG image too costly to decode: its first 27 scans decode 6553600 samples; the "
       "limit is 24 per pixel of the pixel limit of 262144 pixels"},
      {"progressive CMYK JPEG at the pixel cap", {models, small_cap, progressive_cmyk}, 1,
       "is a JPEG image too costly to decode: its 512 x 512 pixels in 4 components take 1048576 "
       "coefficients"},
      {"JPEG of 8000 x 8000 cut short",
       {models, Write("cut_large.jpg", WithJpegSize(jpeg, 8000, 8000).substr(0, jpeg.size() / 2))},
       1, "is a JPEG image that cannot be decoded"},
      {"image above --max_image_mb", {models, "--max_image_mb=1", good}, 1,
       "holds a 640 x 480 image: its pixels take 1.172 MiB, above the limit of 1 MiB"},
      {"cut PNG", {models, Write("cut.png", png.substr(0, png.size() / 2))}, 1,
       "is a PNG image that cannot be decoded"},
      {"cut JPEG", {models, Write("cut.jpg", jpeg.substr(0, jpeg.size() / 2))}, 1,
       "is a JPEG image that cannot be decoded: Input file read error"},
      {"cut WebP", {models, Write("cut.webp", webp.substr(0, webp.size() / 2))}, 1,
       "is a WebP image that cannot be decoded"},
      {"animated WebP", {models, Write("animated.webp", AnimatedWebP(lossless, 640, 480))}, 1,
       "is a WebP image that cannot be decoded"},
      // Image files that read.
      {"palette PNG", {models, Write("palette.png", ZeroPng(64, 48, 3, 8))}, 0, ""},
      {"16-bit PNG", {models, Write("16bit.png", ZeroPng(64, 48, 2, 16))}, 0, ""},
      {"interlaced PNG", {models, Write("interlaced.png", ZeroPng(67, 45, 6, 8, true))}, 0, ""},
      {"CMYK JPEG",
       {models, Write("cmyk.jpg", jpeg_testing::LibjpegFile(std::vector<unsigned char>(4 * 64, 90),
                                                            4, 48, JCS_CMYK))},
       0, ""},
      {"progressive JPEG", {models, Write("progressive.jpg", progressive)}, 0, ""},
      {"490 scans within the default cap", {models, repeated_scans}, 0, ""},
      {"CMYK JPEG at the pixel cap", {models, small_cap, cmyk_at_cap}, 0, ""},
      {"raised caps", {models, "--max_file_mb=4096", "--max_image_mb=4096", good}, 0, ""},
      // The drawing, refused before the models and the image are read.
      {"drawing in a missing directory", {zero, "--draw=" + no_dir, good}, 1,
       "cannot write " + no_dir + ": No such file or directory", no_dir},
      {"drawing onto a directory", {zero, "--draw=" + dir_draw, good}, 1,
       "cannot write " + dir_draw + ": not a regular file", dir_draw},
      {"drawing onto a FIFO", {zero, "--draw=" + fifo_draw, good}, 1,
       "cannot write " + fifo_draw + ": not a regular file", fifo_draw},
      {"drawing of no known format", {zero, "--draw=" + gif, good}, 1,
       "cannot write " + gif + ": the drawing's format comes from its extension", gif},
      {"drawing onto the image", {zero, "--draw=" + good, good}, 2,
       "--draw=" + good + " names the image file " + good + " itself", good},
      {"drawing onto a model", {models, "--draw=" + model_link, good}, 2,
       "--draw=" + model_link + " names the model file " + rgb_model_file, model_link},
      {"drawing onto standard output's file", {zero, "--draw=" + standard_output, good}, 2,
       "--draw=" + standard_output + " names the file behind standard output", standard_output},
      {"drawing onto /proc/self/fd/1", {zero, "--draw=" + to_output, good}, 2,
       "--draw=" + to_output + " names the file behind standard output", to_output},
      {"drawing onto /proc/self/fd/2", {zero, "--draw=" + to_errors, good}, 2,
       "--draw=" + to_errors + " names the file behind standard error", to_errors},
      // Models.
      {"no model directory", {"--models=/nonexistent", good}, 2,
       "no face-detection models: the default models come with the model bundle", "/nonexistent"},
      {"empty model directory", {"--models=" + empty_models, good}, 2,
       "(" + empty_models + " has no " + rgb_model + ")", rgb_model},
      {"zero-byte model", {"--models=" + zero_model, good}, 1,
       "detection failed: The model from " + zero_model + "/" + rgb_model + " does not load",
       zero_model + "/" + rgb_model},
      {"cut model",
       {"--models=" + ModelsWith("cut_model", rgb_model, model.substr(0, model.size() / 2)), good},
       1, "/cut_model/" + rgb_model + " does not load: The model is not a valid model flatbuffer",
       "/cut_model/" + rgb_model},
      {"RGB network under the gray name", {"--models=" + rgb_as_gray, gray_image}, 1,
       misfit(rgb_as_gray, gray_model) + "its input has 3 channels, the detector feeds 1.",
       rgb_as_gray + "/" + gray_model},
      {"RGB network under the gray name, tracking",
       {"--models=" + rgb_as_gray, "--tracking", good}, 1,
       misfit(rgb_as_gray, gray_model) + "its input has 3 channels, the detector feeds 1.",
       rgb_as_gray + "/" + gray_model},
      {"RGB network under the accurate gray name",
       {"--models=" + rgb_as_accurate_gray, "--mode=accurate", gray_image}, 1,
       misfit(rgb_as_accurate_gray, accurate_gray_model) +
           "its input has 3 channels, the detector feeds 1.",
       rgb_as_accurate_gray + "/" + accurate_gray_model},
      {"gray network under the RGB name", {"--models=" + gray_as_rgb, good}, 1,
       misfit(gray_as_rgb, rgb_model) + "its input has 1 channel, the detector feeds 3.",
       gray_as_rgb + "/" + rgb_model},
      {"network of one input size", {"--models=" + one_size, good}, 1,
       "detection failed: The model from " + one_size + "/" + rgb_model +
           " does not run on a 160 x 160 input: ",
       one_size + "/" + rgb_model},
      {"network of an int8 input", {"--models=" + int8_input, good}, 1,
       misfit(int8_input, rgb_model) + "its input is int8, the detector feeds uint8 or float32.",
       int8_input + "/" + rgb_model},
      {"network of three output pairs", {"--models=" + three_layers, good}, 1,
       misfit(three_layers, rgb_model) +
           "it has 6 outputs, the detector reads a pair (locations and scores) for each of the "
           "4 anchor layers.",
       three_layers + "/" + rgb_model},
      {"landmarks without the legacy modules", {models, "--landmarks", good}, 2,
       "--landmarks needs LMprec_600.emd, BCLlefteyeclosed_200.emd, BCLrighteyeclosed_200.emd, "
       "BCLjoy_200.emd, which are not in " + models_.path() + ": the model bundle does not ship "
       "them; give a directory that holds them with --models=DIR (the detector loads the "
       "classifier modules with the landmark module and runs them on every face, for landmarks "
       "as for classifications)",
       "LMprec_600.emd"},
      {"classifications without them", {models, "--classifications", good}, 2,
       "--classifications needs LMprec_600.emd, BCLlefteyeclosed_200.emd, "
       "BCLrighteyeclosed_200.emd, BCLjoy_200.emd, which are not in " + models_.path() +
           ": the model bundle does not ship them; give a directory that holds them with "
           "--models=DIR (the classifier modules work on the faces that the landmark module "
           "refines)",
       "LMprec_600.emd"},
      {"landmarks with the landmark module alone",
       {"--models=" + landmark_only, "--landmarks", good}, 2,
       "--landmarks needs BCLlefteyeclosed_200.emd, BCLrighteyeclosed_200.emd, BCLjoy_200.emd, "
       "which are not in " + landmark_only + ": the model bundle does not ship them; give a "
       "directory that holds them with --models=DIR (the detector loads the classifier modules",
       "BCLjoy_200.emd"},
      {"tracking without its configuration", {"--models=" + no_tracker, "--tracking", good}, 2,
       no_tracker_line, "MFT_fssd_fastgray.pb"},
      {"no tracker configuration, no tracking", {"--models=" + no_tracker, good}, 2,
       no_tracker_line, "MFT_fssd_fastgray.pb"},
      {"tracker configuration that does not parse", {"--models=" + bad_tracker, good}, 1,
       bad_tracker + "/MFT_fssd_fastgray.pb: The tracker configuration does not parse: it is not a "
       "TrackerProto in the binary protocol buffer format",
       bad_tracker + "/MFT_fssd_fastgray.pb"},
      {"RGB model as a FIFO", {rgb_fifo.models, good}, 1, rgb_fifo.message, rgb_fifo.path},
      {"RGB model as a directory", {rgb_dir.models, good}, 1, rgb_dir.message, rgb_dir.path},
      {"RGB model linking to /dev/zero", {rgb_zero.models, good}, 1, rgb_zero.message,
       rgb_zero.path},
      {"gray model as a directory", {gray_dir.models, good}, 1, gray_dir.message, gray_dir.path},
      {"tracker configuration as a directory", {tracker_dir.models, good}, 1,
       tracker_dir.message, tracker_dir.path},
      {"tracker config linking to /dev/zero", {tracker_zero.models, "--tracking", good},
       1, tracker_zero.message, tracker_zero.path},
      {"contour model as a FIFO", {contour_fifo.models, "--contours", good}, 1,
       contour_fifo.message, contour_fifo.path},
      {"landmark module as a directory", {module_dir.models, "--landmarks", good}, 1,
       module_dir.message, module_dir.path},
      {"landmark module linking to /dev/zero", {module_zero.models, "--landmarks", good}, 1,
       module_zero.message, module_zero.path},
      {"classifier module as a FIFO", {classifier_fifo.models, "--classifications", good}, 1,
       classifier_fifo.message, classifier_fifo.path},
      {"contours without the contour model", {"--models=" + no_contours, "--contours", good}, 2,
       "--contours needs contours.tfl, which is not in " + no_contours +
           ": the model bundle does not ship it",
       "contours.tfl"},
      {"FIFO as tracker configuration", {"--models=" + fifo_tracker, "--tracking", good}, 1,
       "cannot read " + fifo_config + ": not a regular file", fifo_config},
      {"3 GiB tracker configuration", {"--models=" + huge_tracker, "--tracking", good}, 1,
       huge_config + " is 3072 MiB, above the limit of 1 MiB for tracker configurations",
       huge_config},
      {"landmark module as a FIFO", {"--models=" + fifo_module, "--landmarks", good}, 1,
       "cannot read " + fifo_module_file + ": not a regular file", fifo_module_file},
      {"landmark module of 3 GiB", {"--models=" + huge_module, "--landmarks", good}, 1,
       "detection failed: The legacy module " + huge_module_file +
           " is 3072 MiB, above the limit of 256 MiB for legacy files",
       huge_module_file},
      {"landmark module naming files 10^6 times", {"--models=" + fan_out, "--landmarks", good}, 1,
       "does not load: the files named in the data take more than 10000 file loads (loading "
       "'./f3.emd'), a limit for all of a detector's legacy modules and the files they name "
       "together (7 files read so far: '" + fan_out + "/" + module + "', '" + fan_out +
           "/f1.emd', '" + fan_out + "/f2.emd', '" + fan_out + "/f3.emd' and 3 more)",
       fan_out + "/" + module},
      {"landmark module linking out", {"--models=" + link_out, "--landmarks", good}, 1,
       "file name './secret.emd' read from data leads out of the data directories",
       link_out + "/" + module},
      {"landmark module of 1000 large copies", {"--models=" + copies, "--landmarks", good}, 1,
       "the data builds more than 1000000 objects", copies + "/" + module},
      {"landmark module of 19 million objects", {"--models=" + big_list, "--landmarks", good},
       1, "the data builds more than 1000000 objects", big_list_file},
      {"landmark module of garbage", {"--models=" + garbage_module, "--landmarks", good}, 1,
       "detection failed: The legacy module " + garbage_module + "/" + module +
           " does not load: parse error in line 1: Could not detect class ID.",
       garbage_module + "/" + module},
      {"image wider than the landmarker takes",
       {"--models=" + all_modules, "--classifications",
        Write("wide.pgm", "P5 32769 16 255\n" + std::string(32769 * 16, 0))},
       1, "wide.pgm holds a 32769 x 16 image: --classifications takes images of at most 32768 "
       "pixels a side"},
      {"classifier module as the landmark module",
       {"--models=" + classifier_module, "--landmarks", good}, 1,
       "detection failed: The landmark module " + classifier_module + "/" + module +
           " is a 'vcl_BinClassifierModule'",
       classifier_module + "/" + module},
      {"four modules of 40 MiB of blanks",
       {"--models=" + blank_modules, "--landmarks", "--classifications", good}, 1,
       "detection failed: The legacy module " + blank_modules + "/" + module_names[3] +
           " does not load: the read takes more than 134217728 bytes of data, a limit for all "
           "of a detector's legacy modules and the files they name together (4 files read so "
           "far: " + ListOfFiles(blank_modules, module_names) + ")",
       blank_modules + "/" + module_names[3]},
      {"four modules of 30,000 more nodes",
       {"--models=" + node_modules, "--landmarks", "--classifications", good}, 1,
       "detection failed: The legacy module " + node_modules + "/" + module_names[3] +
           " does not load: the data builds more than 100000 graph nodes, a limit for all of a "
           "detector's legacy modules and the files they name together (4 files read so far: " +
           ListOfFiles(node_modules, module_names) + ")",
       node_modules + "/" + module_names[3]},
      {"joy module whose warp has too many points",
       {"--models=" + wide_warp, "--landmarks", "--classifications", "--min_face_size=0.05", good},
       1,
       "detection failed: The legacy module " + wide_warp + "/" + module_names[3] +
           " fails on a face: In module 'vcl_BinClassifierModule': 206 points, more than the "
           "128 a radial-basis warp solves for",
       wide_warp + "/" + module_names[3]},
      {"joy module whose node id map repeats a key",
       {"--models=" + repeated_key, "--classifications", good}, 1,
       "detection failed: The legacy module " + repeated_key + "/" + module_names[3] +
           " does not load: the key 0 comes twice, for the names 'LeftEye' and 'Nose'",
       repeated_key + "/" + module_names[3]},
      {"joy module whose node id map lists its keys out of order",
       {"--models=" + unordered_keys, "--classifications", good}, 1,
       "detection failed: The legacy module " + unordered_keys + "/" + module_names[3] +
           " does not load: parse error in line 34: the keys are out of order: 27 (entry 0) comes "
           "before 25 (entry 1)",
       unordered_keys + "/" + module_names[3]},
      // Command lines.
      {"unknown flag", {models, "--bogus", good}, 2, "unknown flag --bogus; --help lists the flags",
       "--bogus"},
      {"flag value that does not parse", {models, "--min_face_size=abc", good}, 2,
       "Illegal value 'abc' specified for flag 'min_face_size'", "min_face_size"},
      {"negated flag with a value", {models, "--nolandmarks=1", good}, 2,
       "--nolandmarks takes no value", "--nolandmarks"},
      {"flag without its value", {models, good, "--mode"}, 2, "--mode needs a value", "--mode"},
      {"unknown mode", {models, "--mode=slow", good}, 2, "--mode must be fast or accurate",
       "--mode"},
      {"unknown mode from a flag file", {models, "--flagfile=" + slow_flags, good}, 2,
       "--mode must be fast or accurate, not 'slow' (flag file " + slow_flags + ")", slow_flags},
      {"face size out of range from a variable", {models, "--fromenv=min_face_size", good}, 2,
       "--min_face_size must be above 0 and at most 1 (FLAGS_min_face_size)",
       "FLAGS_min_face_size", {"FLAGS_min_face_size=2"}},
      {"flag file without a name", {models, "--flagfile=", good}, 2, "--flagfile= names no file",
       "--flagfile="},
      {"no image", {models}, 2, "give one image file", "image file"},
      {"cap of 0", {models, "--max_file_mb=0", good}, 2, "must be 1 to 2^40", "--max_file_mb"},
      // Flag files and variables.
      {"/dev/zero as flag file", {models, "--flagfile=/dev/zero", good}, 2,
       "--flagfile: cannot read /dev/zero: not a regular file", "/dev/zero"},
      {"FIFO as flag file", {models, "--flagfile=" + fifo, good}, 2,
       "--flagfile: cannot read " + fifo + ": not a regular file", fifo},
      {"3 GiB flag file", {models, "--flagfile=" + huge, good}, 2,
       "--flagfile: " + huge + " is 3072 MiB, above the limit of 65536 bytes for flag files",
       huge},
      {"flag file with a line that is no flag", {models, "--flagfile=" + not_flags, good}, 2,
       "flag file " + not_flags + ", line 2: not a flag", not_flags},
      {"flag file that names itself", {models, "--flagfile=" + looping, good}, 2,
       "more than 8 flag files to read", looping},
      {"unknown flag in a flag file", {models, "--flagfile", bogus_flags, good}, 2,
       "unknown flag --bogus; --help lists the flags (flag file " + bogus_flags + ")", bogus_flags},
      {"--fromenv of an unset variable", {models, "--fromenv=mode", good}, 2,
       "--fromenv=mode: FLAGS_mode is not set", "FLAGS_mode"},
      {"bad value from the environment", {models, "--tryfromenv=mode,min_face_size", good}, 2,
       "Illegal value 'abc' specified for flag 'min_face_size' (FLAGS_min_face_size)",
       "FLAGS_min_face_size", {"FLAGS_min_face_size=abc"}},
  };
  // Cases run one after another and share out.txt and err.txt, so each run's captured streams
  // replace the previous run's.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 10 s limit is both the kill deadline and the time bound checked below.
    const CommandRun run = Run(c.arguments, std::chrono::seconds(10), c.environment);
    // One line per case on the test's standard output. The KiB figure is shifted right by 10 to
    // print whole MiB.
    std::printf("  %-40s status %2d  %5.2f s  %5lld MiB\n", c.name.c_str(), run.status,
                run.seconds, static_cast<long long>(run.max_rss_kib >> 10));
    EXPECT_FALSE(run.killed) << "still running after 10 s";
    EXPECT_LT(run.seconds, 10);
    EXPECT_EQ(run.status, c.status) << run.errors;
    // 1 << 20 KiB is 1 GiB of peak resident memory.
    EXPECT_LT(run.max_rss_kib, 1 << 20);
    // A case that succeeds must print a face list and nothing on standard error.
    if (c.status == 0) {
      EXPECT_EQ(run.errors, "");
      EXPECT_THAT(run.output, HasSubstr("\"faces\": ["));
      continue;
    }
    EXPECT_THAT(run.errors, HasSubstr(c.message));
    // When the case names nothing, the last argument (usually the image) is what the line must
    // name.
    ExpectOneLineNaming(run.errors, c.names.empty() ? c.arguments.back() : c.names);
    EXPECT_EQ(run.output, "") << "a run that fails prints no faces";
  }
  // The 3 GiB files are sparse, but their apparent size still counts; the large module files take
  // real disk space.
  unlink(huge.c_str());
  unlink(huge_config.c_str());
  unlink(big_list_file.c_str());
  // Each of the eight blank- and node-padded module files is removed.
  for (const std::string& path : large_modules) unlink(path.c_str());

  // The zero-byte model: its file and the runtime's reason.
  const CommandRun run = Run({"--models=" + zero_model, good});
  // The table's message for this model stops before the runtime's reason, so the file and the
  // reason are checked here.
  EXPECT_THAT(run.errors, HasSubstr("/zero_model/" + rgb_model + " does not load: '"));
  EXPECT_THAT(run.errors, HasSubstr(rgb_model + "' is not a model file: it is empty"));

  // Help goes to standard output with status 0, whatever else is on the line.
  const CommandRun help = Run({"--bogus", "--help"});
  // --help wins even with an unknown flag before it: status 0 and nothing on standard error.
  EXPECT_EQ(help.status, 0) << help.errors;
  EXPECT_EQ(help.errors, "");
  EXPECT_THAT(help.output, HasSubstr("Usage: face_detect [flags] IMAGE"));
  EXPECT_THAT(help.output, HasSubstr("--min_face_size  "));
  EXPECT_THAT(help.output, HasSubstr("(default: fast)"));
  EXPECT_THAT(help.output, HasSubstr("--flagfile=F[,G...]  Read flags from files"));
}
// The frames the command prints, as (x, y, width, height).
std::vector<std::array<double, 4>> Frames(const std::string& output) {
  // Parses every "frame" object that the command prints, in the order printed.
  std::vector<std::array<double, 4>> frames;
  // Blanks in an sscanf format match any run of whitespace, so a frame split over lines still
  // parses.
  const char kFrame[] = "\"frame\": {\"x\": %lf, \"y\": %lf, \"width\": %lf, \"height\": %lf}";
  // Searching again from one past the last match finds each occurrence in turn.
  for (size_t at = output.find("\"frame\""); at != std::string::npos;
       at = output.find("\"frame\"", at + 1)) {
    std::array<double, 4> frame;
    // An occurrence that does not parse as all four numbers is skipped rather than counted.
    if (std::sscanf(output.c_str() + at, kFrame, &frame[0], &frame[1], &frame[2], &frame[3]) ==
        4) {
      frames.push_back(frame);
    }
  }
  return frames;
}

// Flags from files and variables apply where they stand: later ones win.
// The planted face is found with --min_face_size=0.05, not with 0.5 nor with
// the default 0.1.
TEST_F(FaceDetectTest, TakesFlagsFromFilesAndTheEnvironment) {
  std::string png;
  ASSERT_TRUE(SandboxedIfPossibleWImageIO::EncodePNG(image_, &png));
  const std::string image = Write("face.png", png);
  const std::string small = Write("small.flags", "--min_face_size=0.05\n");
  // CRLF line ends, a comment line and leading blanks must all be accepted.
  const std::string large = Write("large.flags", "# no face this small\r\n  --min_face_size=0.5\r\n");
  // Sets the mode, then reads small.flags from inside a flag file.
  const std::string nested = Write("nested.flags", "--mode=fast\n--flagfile=" + small + "\n");
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    // 1 when 0.05 is the final face size, 0 when 0.5 or the default 0.1 is. For example,
    // "--min_face_size=0.05 --flagfile=large" gives 0, because large.flags comes later. The
    // comma-separated list also reads large.flags last.
    size_t faces;
  } cases[] = {
      {{"--flagfile=" + small}, {}, 1},
      {{"--flagfile", large}, {}, 0},
      {{"--flagfile=" + large, "--min_face_size=0.05"}, {}, 1},
      {{"--min_face_size=0.05", "--flagfile=" + large}, {}, 0},
      {{"--flagfile=" + small + "," + large}, {}, 0},
      {{"--flagfile=" + nested}, {}, 1},
      {{"--fromenv=min_face_size"}, {"FLAGS_min_face_size=0.05"}, 1},
      {{"--tryfromenv=mode,min_face_size"}, {"FLAGS_min_face_size=0.05"}, 1},
      {{"--tryfromenv=min_face_size"}, {}, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {Models(), image};
    // Case arguments go after --models and before the image path.
    arguments.insert(arguments.begin() + 1, c.arguments.begin(), c.arguments.end());
    SCOPED_TRACE(absl::StrJoin(arguments, " "));
    const CommandRun run = Run(arguments, std::chrono::seconds(60), c.environment);
    // Every case succeeds; only the face count tells which value won.
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(Frames(run.output).size(), c.faces) << run.output;
  }
}

// An RGB photo into an image buffer.
void ToImage(const models::testing::Photo& photo, WImageBufferC<unsigned char, 3>* rgb) {
  // Rows are packed at width * 3 bytes. The size_t cast keeps the row offset from being computed
  // in int.
  rgb->Allocate(photo.width, photo.height);
  for (int y = 0; y < photo.height; ++y) {
    std::copy_n(&photo.pixels[static_cast<size_t>(y) * photo.width * 3], photo.width * 3,
                rgb->Row(y));
  }
}

// Writes `photo` as PNG (colour) or PGM (gray) under `path`.
bool WritePhoto(const models::testing::Photo& photo, const std::string& path) {
  // One channel is written as PGM; any other channel count is treated as packed RGB.
  if (photo.channels == 1) {
    WImageBufferC<unsigned char, 1> gray;
    gray.Allocate(photo.width, photo.height);
    for (int y = 0; y < photo.height; ++y) {
      std::copy_n(&photo.pixels[static_cast<size_t>(y) * photo.width], photo.width, gray.Row(y));
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = image_wimage::EncodePGM(gray, file) == nullptr;
    // A failed close counts as a failed write, since buffered bytes may be lost then.
    return std::fclose(file) == 0 && written;
  }
  WImageBufferC<unsigned char, 3> rgb;
  ToImage(photo, &rgb);
  std::string png;
  // The PNG bytes are encoded in memory and then written in one go.
  if (!SandboxedIfPossibleWImageIO::EncodePNG(rgb, &png)) return false;
  WriteAll(path, png);
  return true;
}

// Without --models the command reads the build's model bundle: it finds the
// shipped portrait's face where the SSD client's two passes put it, in
// colour and in gray, upright and stored turned with its orientation, and
// nothing in a texture.
TEST_F(FaceDetectTest, FindsThePortraitsFaceWithTheModelBundle) {
  // The shipped portrait; an empty pixel vector means it did not load.
  const models::testing::Photo rgb = models::testing::LoadTestPhoto();
  ASSERT_FALSE(rgb.pixels.empty());
  // The gray variant is derived from the same portrait, so one expected face serves both.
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
    // The upright RGB case reads the shipped file itself; the other three are written under dir_.
    std::string path = FK_TEST_PHOTO;
    if (c.turned || c.upright.channels == 1) {
      path = file::JoinPath(dir_, c.name);
      // Turned cases store the portrait rotated clockwise. --orientation=8 below asks the command
      // to search it upright and report in stored pixels.
      ASSERT_TRUE(WritePhoto(
          c.turned ? models::testing::TurnClockwise(c.upright) : c.upright, path));
    }
    // Without --models the run reads the build's model bundle.
    const CommandRun run = Command(absl::StrCat(c.turned ? "--orientation=8 " : "", path));
    ASSERT_EQ(run.status, 0) << run.errors;
    // Turning swaps the sizes, so 512 x 360 becomes 360 x 512.
    EXPECT_THAT(run.output, HasSubstr(c.turned ? "\"image\": {\"width\": 360, \"height\": 512}"
                                               : "\"image\": {\"width\": 512, \"height\": 360}"));
    const std::vector<std::array<double, 4>> frames = Frames(run.output);
    ASSERT_EQ(frames.size(), 1u) << run.output;
    // The expected box is computed on the upright photo; for turned cases it is moved into the
    // stored image's coordinates.
    models::testing::FoundFace face = models::testing::BestFaceOverTwoLevels(c.upright);
    // Whole pixels: a far edge may move by up to 2 pixels.
    if (c.turned) face = models::testing::TurnClockwise(face, c.upright.height);
    // The box holds corners, so the frame's width and height are the corner differences.
    const double expected[4] = {face.box[0], face.box[1], face.box[2] - face.box[0],
                                face.box[3] - face.box[1]};
    // Positions may differ by up to 2 pixels, sizes by up to 1.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(frames[0][i], expected[i], i < 2 ? 2.0 : 1.0) << i;
  }

  const std::string texture = file::JoinPath(dir_, "texture.png");
  // A 512 x 360 texture, the portrait's size, which must yield an empty face list.
  ASSERT_TRUE(WritePhoto(models::testing::Texture(512, 360), texture));
  const CommandRun none = Command(texture);
  ASSERT_EQ(none.status, 0) << none.errors;
  EXPECT_THAT(none.output, HasSubstr("\"faces\": []"));

  // 9 is outside the range 0 to 8, so this is a usage error.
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
  // Three clockwise turns equal one counter-clockwise turn, matching what EXIF orientation 6
  // describes.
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
  // The APP1 segment goes straight after the 2-byte start-of-image marker, ahead of the encoder's
  // own segments.
  WriteAll(path, jpeg.substr(0, 2) + exif + jpeg.substr(2));

  const CommandRun own = Command(path);
  ASSERT_EQ(own.status, 0) << own.errors;
  const CommandRun flagged = Command(absl::StrCat("--orientation=6 ", path));
  ASSERT_EQ(flagged.status, 0) << flagged.errors;
  const std::vector<std::array<double, 4>> frames = Frames(own.output);
  ASSERT_EQ(frames.size(), 1u) << own.output;
  // The file's own orientation and the matching flag must give identical output.
  EXPECT_EQ(own.output, flagged.output);
  // The face lies across the stored pixels: wider than high.
  EXPECT_GT(frames[0][2], frames[0][3]);
  const CommandRun upright = Command(absl::StrCat("--orientation=1 ", path));
  ASSERT_EQ(upright.status, 0) << upright.errors;
  // --orientation=1 overrides the file and searches the stored pixels as they are, giving a
  // different result.
  EXPECT_NE(upright.output, own.output);
}

}  // namespace
