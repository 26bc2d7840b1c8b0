/*
 * Parses a configuration text into commands and applies them to a feature one at a time, in order.
 * vlf_configure strips blanks and tabs, requires a final ';', then cuts the text at each ';' and
 * passes every piece to applyCommand. applyCommand matches keywords and calls the feature's
 * mirror, roll, stage or specs operations. Numbers directly follow their keyword and are read by
 * commandIntegerAt or commandFloatAt at the keyword's length. Because commands run one after
 * another, a failing command leaves the earlier ones applied.
 */
#include "vision/zendrik_legacy/vlf/Configure.h"

#include <cfloat>
#include <cstdlib>
#include <limits>
#include <string>

#include "vision/zendrik_legacy/vlf/Specs.h"

namespace {

constexpr char kConfigureFunction[] =
    "void vlf_configure( vlf_Feature& featureA, const ebs_String& commandA )";

// The integer that the text at positionA of the command starts with (a sign
// and digits; 0 without digits; a fraction dropped), saturated to int32.
int32 commandIntegerAt(const std::string& commandA, size_t positionA) {
  // strtol stops at the first character that is not a digit: '22.5' gives 22 and an empty tail
  // gives 0; long may be wider than int32, hence the clamps.
  long value = std::strtol(commandA.c_str() + positionA, nullptr, 10);
  if (value < std::numeric_limits<int32>::min()) return std::numeric_limits<int32>::min();
  if (value > std::numeric_limits<int32>::max()) return std::numeric_limits<int32>::max();
  return static_cast<int32>(value);
}

// The number that the text at positionA starts with (0 without one), beyond
// the float range infinite.
float commandFloatAt(const std::string& commandA, size_t positionA) {
  // An empty tail gives 0, so 'roll;' turns by 0; values beyond the float range become infinite,
  // which isQuarterTurn then refuses.
  double value = std::strtod(commandA.c_str() + positionA, nullptr);
  if (value > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (value < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

bool commandContains(const std::string& commandA, const char* keywordA) {
  return commandA.find(keywordA) != std::string::npos;
}

// The turns a feature takes: 0, 90, 180 or 270 degrees either way.
bool isQuarterTurn(float angleA) {
  for (float turn : {0.0f, 90.0f, 180.0f, 270.0f}) {
    // The comparison is exact, so 45, -315 and 360 are refused.
    if (angleA == turn || angleA == -turn) return true;
  }
  return false;
}

enum SpecsAngle { kSpecsTilt, kSpecsPan, kSpecsRoll };

// The feature's specs with one angle replaced.
void setSpecsAngle(vlf_Feature& featureA, SpecsAngle angleA, float valueA) {
  // The specs are copied, one angle is replaced, and the whole set is written back through the
  // feature's setter.
  vlf_Specs specs(featureA.specs());
  (angleA == kSpecsTilt ? specs.tiltE : (angleA == kSpecsPan ? specs.panE : specs.rollE)) = valueA;
  featureA.specs(specs);
}

// Applies one command; false when it matches no keyword.
bool applyCommand(vlf_Feature& featureA, const std::string& commandA) {
  // Exact matches come first. Among the substring tests, 'specsroll=' contains 'roll' and so is
  // tested before it, just as 'activestages=all' is tested before 'activestages='.
  if (commandA == "mirrorhor") {
    featureA.mirror(0.0f);
  } else if (commandA == "mirrorver" || commandA == "mirrorvert") {
    featureA.mirror(90.0f);
  } else if (commandContains(commandA, "specsroll=")) {
    // Each offset is its keyword's length ('specsroll=' has 10 characters), so the number is read
    // right after the keyword when the command starts with it.
    setSpecsAngle(featureA, kSpecsRoll, static_cast<float>(commandIntegerAt(commandA, 10)));
  } else if (commandContains(commandA, "roll")) {
    const float angle = commandFloatAt(commandA, 4);
    if (!isQuarterTurn(angle)) {
      throw ert_Error("%s:\ncommand '%s' turns by %g degrees, not by a multiple of 90 from -270 "
                      "to 270",
                      kConfigureFunction, commandA.c_str(), static_cast<double>(angle));
    }
    featureA.roll(angle);
  } else if (commandContains(commandA, "activestages=all")) {
    featureA.resetActiveStages();
  } else if (commandContains(commandA, "activestages=")) {
    featureA.activeStages(commandIntegerAt(commandA, 13));
  } else if (commandContains(commandA, "clipstages=")) {
    // The clip counts from stages(), the total rather than the active count, so 'clip stages = 2'
    // given twice still leaves stages() - 2.
    featureA.activeStages(vlf_stagesAfterClip(featureA.stages(), commandIntegerAt(commandA, 11)));
  } else if (commandContains(commandA, "specspan=")) {
    setSpecsAngle(featureA, kSpecsPan, static_cast<float>(commandIntegerAt(commandA, 9)));
  } else if (commandContains(commandA, "specstilt=")) {
    setSpecsAngle(featureA, kSpecsTilt, static_cast<float>(commandIntegerAt(commandA, 10)));
  } else {
    return false;
  }
  return true;
}

}  // namespace

void vlf_configure(vlf_Feature& featureA, const ebs_String& commandA) {
  std::string text;
  // Only blanks and tabs are dropped; other white space stays in the text and takes part in
  // keyword matching.
  for (const char* c = commandA.cStr(); *c != 0; ++c) {
    if (*c != ' ' && *c != '\t') text += *c;
  }
  if (text.empty()) return;
  // The terminator is checked before any command runs, so a text without it leaves the feature
  // untouched.
  if (text.back() != ';') {
    // The text is passed as a %s argument, so a '%' in it is printed and never read as a format.
    throw ert_Error("%s:\ncommand '%s' must terminate with ';'", kConfigureFunction, text.c_str());
  }
  for (size_t start = 0; start < text.size();) {
    // Because the text ends with ';', find always succeeds here; ';;' yields an empty command,
    // which matches no keyword.
    size_t end = text.find(';', start);
    if (!applyCommand(featureA, text.substr(start, end - start))) {
      throw ert_Error(
          "%s:\nCould not parse \"%s\"\nValid commads are:\nmirror [hor|vert]\nroll "
          "<angle(deg)>\nactive stages = [all|<number>]\nclip stages = <number>\nspecs "
          "[pan|tilt|roll] = <angle(deg)>\n",
          kConfigureFunction, text.c_str());
    }
    // After the last ';', start equals the size and the loop ends.
    start = end + 1;
  }
}
