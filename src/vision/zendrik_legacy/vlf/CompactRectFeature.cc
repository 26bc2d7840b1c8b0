#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

const ebs_ClassId& dataRow() { return vlf_classIdArrG[6]; }
const ebs_ClassId& compactFeatureRow() { return vlf_classIdArrG[7]; }

constexpr int32 kCompactFeatureVersion = 101;
constexpr int32 kTypes = 19;

// A pattern: a grid of cols x rows cells with a weight per cell, row by
// row. Patterns that are the whole extent minus k times one cell are summed
// in that form (8 table reads).
struct Pattern {
  uint8 cols;
  uint8 rows;
  int8 weights[9];
  uint8 k;
  uint8 cellCol;
  uint8 cellRow;
};

constexpr Pattern kPatterns[kTypes] = {
    {2, 1, {1, -1}, 0, 0, 0},
    {3, 1, {1, -2, 1}, 0, 0, 0},
    {4, 1, {1, -1, -1, 1}, 0, 0, 0},
    {1, 2, {1, -1}, 0, 0, 0},
    {1, 3, {1, -2, 1}, 0, 0, 0},
    {1, 4, {1, -1, -1, 1}, 0, 0, 0},
    {3, 3, {1, 1, 1, 1, -8, 1, 1, 1, 1}, 9, 1, 1},
    {2, 2, {1, -1, -1, 1}, 0, 0, 0},
    {2, 2, {1, -3, 1, 1}, 4, 1, 0},
    {2, 2, {1, 1, 1, -3}, 4, 1, 1},
    {2, 2, {1, 1, -3, 1}, 4, 0, 1},
    {2, 2, {-3, 1, 1, 1}, 4, 0, 0},
    {3, 2, {1, -5, 1, 1, 1, 1}, 6, 1, 0},
    {3, 2, {1, 1, 1, 1, -5, 1}, 6, 1, 1},
    {2, 3, {1, 1, 1, -5, 1, 1}, 6, 1, 1},
    {2, 3, {1, 1, -5, 1, 1, 1}, 6, 0, 1},
    {3, 2, {1, -1, 1, -1, 1, -1}, 0, 0, 0},
    {2, 3, {1, -1, -1, 1, 1, -1}, 0, 0, 0},
    {1, 1, {1}, 0, 0, 0},
};

// New type and inversion per type for the four re-placements.
constexpr uint8 kRightTypes[kTypes] = {3, 4, 5, 0, 1, 2, 6, 7, 9, 10, 11, 8, 14, 15, 13, 12, 17, 16, 18};
constexpr bool kRightInvert[kTypes] = {false, false, false, true,  false, false, false,
                                       true,  false, false, false, false, false, false,
                                       false, false, true,  false, false};
constexpr uint8 kLeftTypes[kTypes] = {3, 4, 5, 0, 1, 2, 6, 7, 11, 8, 9, 10, 15, 14, 12, 13, 17, 16, 18};
constexpr bool kLeftInvert[kTypes] = {true,  false, false, false, false, false, false,
                                      true,  false, false, false, false, false, false,
                                      false, false, false, true,  false};
constexpr uint8 kMirrorXTypes[kTypes] = {0, 1, 2, 3, 4, 5, 6, 7, 11, 10, 9, 8, 12, 13, 15, 14, 16, 17, 18};
constexpr bool kMirrorXInvert[kTypes] = {true,  false, false, false, false, false, false,
                                         true,  false, false, false, false, false, false,
                                         false, false, false, true,  false};
constexpr uint8 kMirrorYTypes[kTypes] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 11, 10, 13, 12, 14, 15, 16, 17, 18};
constexpr bool kMirrorYInvert[kTypes] = {false, false, false, true,  false, false, false,
                                         true,  false, false, false, false, false, false,
                                         false, false, true,  false, false};

// The sum over the cells [c0, c1) x [r0, r1) of a grid of w x h cells whose
// corner is table entry pA (uint32 arithmetic).
inline uint32 cellSum(const uint32* pA, uint32 intWidthA, uint32 wA, uint32 hA, uint32 c0A,
                      uint32 r0A, uint32 c1A, uint32 r1A) {
  const uint32* top = pA + r0A * hA * intWidthA;
  const uint32* bottom = pA + r1A * hA * intWidthA;
  return bottom[c1A * wA] - bottom[c0A * wA] - top[c1A * wA] + top[c0A * wA];
}

[[noreturn]] void invalidType(const char* functionA) {
  throw ert_Error("%s:\ninvalid type", functionA);
}

void writeItemField(esm_OutStream& outA, const char* keyA, uint8 valueA) {
  if (outA.ascii()) outA.write(keyA);
  outA.write(valueA);
}

}  // namespace

// ---------------------------------------------------------------- item

void vlf_CompactRectData::rawInit() {
  xE = yE = wE = hE = typeE = actShiftE = 0;
  argWeightE = 0;
  for (int8& act : actArrE) act = 0;
  argOffsetE = 0;
}

vlf_CompactRectData& vlf_CompactRectData::operator=(const vlf_CompactRectData& dataA) {
  xE = dataA.xE;
  yE = dataA.yE;
  wE = dataA.wE;
  hE = dataA.hE;
  typeE = dataA.typeE;
  actShiftE = dataA.actShiftE;
  argWeightE = dataA.argWeightE;
  for (int32 i = 0; i < 16; ++i) actArrE[i] = dataA.actArrE[i];
  argOffsetE = dataA.argOffsetE;
  return *this;
}

const ebs_ClassId& vlf_CompactRectData::pid() const { return dataRow(); }

esm_OutStream& vlf_CompactRectData::write(esm_OutStream& outA) const {
  bool text = outA.ascii();
  writeItemField(outA, "x = ", xE);
  writeItemField(outA, " y = ", yE);
  writeItemField(outA, " w = ", wE);
  writeItemField(outA, " h = ", hE);
  writeItemField(outA, " type = ", typeE);
  if (text) outA.write("\narg offset = ");
  outA.write(argOffsetE);
  if (text) outA.write(" arg weight = ");
  outA.write(argWeightE);
  if (text) outA.write("\nact arr = (");
  for (int32 i = 0; i < 16; ++i) {
    if (text && i > 0) outA.write(",");
    outA.write(actArrE[i]);
  }
  if (text) outA.write(")\nact shift = ");
  outA.write(actShiftE);
  if (text) outA.write('\n');
  return outA;
}

esm_InStream& vlf_CompactRectData::read(esm_InStream& inA) {
  bool text = inA.ascii();
  if (text) inA.check("x =");
  inA.read(xE);
  if (text) inA.check("y =");
  inA.read(yE);
  if (text) inA.check("w =");
  inA.read(wE);
  if (text) inA.check("h =");
  inA.read(hE);
  if (text) inA.check("type =");
  inA.read(typeE);
  if (text) inA.check("arg offset =");
  inA.read(argOffsetE);
  if (text) inA.check("arg weight =");
  inA.read(argWeightE);
  if (text) inA.check("act arr = (");
  for (int32 i = 0; i < 16; ++i) {
    if (text && i > 0) inA.check(",");
    inA.read(actArrE[i]);
  }
  if (text) inA.check(")");
  if (text) inA.check("act shift =");
  inA.read(actShiftE);
  return inA;
}

int32 vlf_CompactRectData::extentWidth() const {
  if (typeE >= kTypes) {
    invalidType("bool vlf_CompactRectData::inside( int32 patchWidthA, int32 patchHeightA ) const");
  }
  return kPatterns[typeE].cols * wE;
}

int32 vlf_CompactRectData::extentHeight() const {
  if (typeE >= kTypes) {
    invalidType("bool vlf_CompactRectData::inside( int32 patchWidthA, int32 patchHeightA ) const");
  }
  return kPatterns[typeE].rows * hE;
}

bool vlf_CompactRectData::inside(int32 patchWidthA, int32 patchHeightA) const {
  return xE + extentWidth() <= patchWidthA && yE + extentHeight() <= patchHeightA;
}

void vlf_CompactRectData::checkIntegrity(int32 patchWidthA, int32 patchHeightA) const {
  if (!inside(patchWidthA, patchHeightA)) {
    throw ert_Error("%s:\nIntegrity test failed",
                    "void vlf_CompactRectData::checkIntegrity( int32 patchWidthA, int32 "
                    "patchHeightA ) const");
  }
}

bool vlf_CompactRectData::create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA,
                                 int32 wA, int32 hA, uint32 typeA) {
  if (typeA >= static_cast<uint32>(kTypes)) return false;
  xE = static_cast<uint8>(xA);
  yE = static_cast<uint8>(yA);
  wE = static_cast<uint8>(wA);
  hE = static_cast<uint8>(hA);
  typeE = static_cast<uint8>(typeA);
  if (wE == 0 || hE == 0) return false;
  setWgtOffs(1.0f, 0.0f);
  for (int8& act : actArrE) act = 0;
  return inside(patchWidthA, patchHeightA);
}

void vlf_CompactRectData::setWgtOffs(float wgtA, float offsA) {
  const char* function = "void vlf_CompactRectData::setWgtOffs( float wgtA, float offsA )";
  if (typeE >= kTypes) invalidType(function);
  if (wE == 0 || hE == 0) {
    throw ert_Error("%s:\nitem of width %u and height %u has no area", function, wE, hE);
  }
  uint32 divisor = static_cast<uint32>(kPatterns[typeE].cols) * kPatterns[typeE].rows * wE * hE;
  uint32 factor = 16384u / divisor;
  int32 weight = ebs_roundEvenToInt32(wgtA * static_cast<float>(factor));
  argWeightE = static_cast<uint16>(weight > 65535 ? 65535 : weight);
  argOffsetE = ebs_roundEvenToInt32(offsA * 16777216.0f);
}

void vlf_CompactRectData::actArr(const ebs_FloatArr& actArrA) {
  if (actArrA.size() != 16) {
    throw ert_Error("%s:\nactArrA.size() = %i must be 16",
                    "void vlf_CompactRectData::actArr( const ebs_FloatArr& actArrA )",
                    actArrA.size());
  }
  float largest = actArrA[0];
  float smallest = actArrA[0];
  for (int32 i = 1; i < 16; ++i) {
    if (actArrA[i] > largest) largest = actArrA[i];
    if (actArrA[i] < smallest) smallest = actArrA[i];
  }
  float m = largest > -smallest ? largest : -smallest;
  int32 k = 17;
  for (int32 candidate = 0; candidate <= 16; ++candidate) {
    if (static_cast<float>(1 << candidate) * m > 63.0f) {
      k = candidate;
      break;
    }
  }
  actShiftE = static_cast<uint8>(16 - k);
  float scale = std::ldexp(1.0f, k);
  for (int32 i = 0; i < 16; ++i) {
    actArrE[i] = static_cast<int8>(ebs_roundEvenToInt32(actArrA[i] * scale));
  }
}

void vlf_CompactRectData::invert() {
  argOffsetE = static_cast<int32>(0x0FFFFFFFu - static_cast<uint32>(argOffsetE));
  for (int32 i = 0; i < 8; ++i) {
    int8 act = actArrE[i];
    actArrE[i] = actArrE[15 - i];
    actArrE[15 - i] = act;
  }
}

int32 vlf_CompactRectData::response(const uint32* integralA, uint32 intWidthA) const {
  if (typeE >= kTypes) return 0;
  const Pattern& pattern = kPatterns[typeE];
  const uint32* p = integralA + static_cast<uint32>(yE) * intWidthA + xE;
  uint32 sum;
  if (pattern.k != 0) {
    uint32 extent = cellSum(p, intWidthA, wE, hE, 0, 0, pattern.cols, pattern.rows);
    uint32 cell = cellSum(p, intWidthA, wE, hE, pattern.cellCol, pattern.cellRow,
                          pattern.cellCol + 1u, pattern.cellRow + 1u);
    sum = extent - pattern.k * cell;
  } else {
    sum = 0;
    for (uint32 r = 0; r < pattern.rows; ++r) {
      for (uint32 c = 0; c < pattern.cols; ++c) {
        uint32 cell = cellSum(p, intWidthA, wE, hE, c, r, c + 1, r + 1);
        sum += static_cast<uint32>(static_cast<int32>(pattern.weights[r * pattern.cols + c])) *
               cell;
      }
    }
  }
  return static_cast<int32>(sum * argWeightE);
}

void vlf_CompactRectData::turn(const uint8* typeMapA, const bool* invertA) {
  bool invertItem = invertA[typeE];
  typeE = typeMapA[typeE];
  if (invertItem) invert();
}

void vlf_CompactRectData::rotateRight(int32 patchHeightA) {
  if (typeE >= kTypes) {
    throw ert_Error("%s: unhandled type '%i'",
                    "void vlf_CompactRectData::rotateRight( int32 patchHeightA )", typeE);
  }
  vlf_rotateRight(xE, yE, static_cast<uint8>(extentHeight()), patchHeightA);
  uint8 w = wE;
  wE = hE;
  hE = w;
  turn(kRightTypes, kRightInvert);
}

void vlf_CompactRectData::rotateLeft(int32 patchWidthA) {
  if (typeE >= kTypes) {
    throw ert_Error("%s: unhandled type '%i'",
                    "void vlf_CompactRectData::rotateLeft( int32 patchWidthA )", typeE);
  }
  vlf_rotateLeft(xE, yE, static_cast<uint8>(extentWidth()), patchWidthA);
  uint8 w = wE;
  wE = hE;
  hE = w;
  turn(kLeftTypes, kLeftInvert);
}

void vlf_CompactRectData::mirrorX(int32 patchWidthA) {
  if (typeE >= kTypes) {
    throw ert_Error("%s: unhandled type '%i'",
                    "void vlf_CompactRectData::mirrorX( int32 patchWidthA )", typeE);
  }
  vlf_mirrorX(xE, static_cast<uint8>(extentWidth()), patchWidthA);
  turn(kMirrorXTypes, kMirrorXInvert);
}

void vlf_CompactRectData::mirrorY(int32 patchHeightA) {
  if (typeE >= kTypes) {
    throw ert_Error("%s: unhandled type '%i'",
                    "void vlf_CompactRectData::mirrorY( vlf_RFRect& rectA, int32 patchHeightA )",
                    typeE);
  }
  vlf_mirrorY(yE, static_cast<uint8>(extentHeight()), patchHeightA);
  turn(kMirrorYTypes, kMirrorYInvert);
}

// ------------------------------------------------------------- feature

void vlf_CompactRectFeature::rawInit() {
  dataE.patchWidthE = 0;
  dataE.patchHeightE = 0;
  invAreaE = 0.0f;
  groundVarianceE = 0.0f;
  minVarianceE = 0.0f;
  dataE.activeStagesE = 0;
}

vlf_CompactRectFeature::vlf_CompactRectFeature(const vlf_CompactRectFeature& featureA)
    : ert_RefCounter(), vlf_Feature(featureA) {
  rawInit();
  *this = featureA;
}

vlf_CompactRectFeature::vlf_CompactRectFeature(const ebs_Object& objectA)
    : vlf_CompactRectFeature() {
  *this = objectA;
}

ebs_Object& vlf_CompactRectFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, compactFeatureRow(),
      "ebs_Object& vlf_CompactRectFeature::operator=( const ebs_Object& objectA ) ");
}

vlf_Feature& vlf_CompactRectFeature::operator=(const vlf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vlf_CompactRectFeature& vlf_CompactRectFeature::operator=(
    const vlf_CompactRectFeature& featureA) {
  invAreaE = featureA.invAreaE;
  groundVarianceE = featureA.groundVarianceE;
  minVarianceE = featureA.minVarianceE;
  dataE = featureA.dataE;
  return *this;
}

const ebs_ClassId& vlf_CompactRectFeature::pid() const { return compactFeatureRow(); }

esm_OutStream& vlf_CompactRectFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kCompactFeatureVersion, true);
  ebs_writeField(outA, "patch width =     ", dataE.patchWidthE);
  ebs_writeField(outA, "patch height =    ", dataE.patchHeightE);
  ebs_writeField(outA, "inv area =        ", invAreaE);
  ebs_writeField(outA, "ground variance = ", groundVarianceE);
  ebs_writeField(outA, "min variance =    ", minVarianceE);
  ebs_writeField(outA, "stage size arr =  ", dataE.stageSizeArrE);
  ebs_writeField(outA, "rej thr arr =     ", dataE.rejThrArrE);
  ebs_writeField(outA, "fpr arr = ", dataE.fprArrE);
  ebs_writeField(outA, "specs =   ", dataE.specsE);
  ebs_writeField(outA, "active stages = ", dataE.activeStagesE);
  dataE.writeItems(outA);
  return outA;
}

esm_InStream& vlf_CompactRectFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kCompactFeatureVersion, true);
  ebs_readField(inA, "patch width =", dataE.patchWidthE);
  ebs_readField(inA, "patch height =", dataE.patchHeightE);
  ebs_readField(inA, "inv area =", invAreaE);
  if (version >= 101) ebs_readField(inA, "ground variance =", groundVarianceE);
  ebs_readField(inA, "min variance =", minVarianceE);
  ebs_readField(inA, "stage size arr =", dataE.stageSizeArrE);
  ebs_readField(inA, "rej thr arr =", dataE.rejThrArrE);
  ebs_readField(inA, "fpr arr =", dataE.fprArrE);
  ebs_readField(inA, "specs =", dataE.specsE);
  ebs_readField(inA, "active stages =", dataE.activeStagesE);
  dataE.readItems(inA, "esm_InStream& vlf_CompactRectFeature::read( esm_InStream& inA )");
  checkIntegrity();
  return inA;
}

void vlf_CompactRectFeature::checkIntegrity() const {
  dataE.checkIntegrity("void vlf_CompactRectFeature::checkIntegrity() const");
}

void vlf_CompactRectFeature::roll(float angleA) {
  dataE.roll(angleA, "void vlf_CompactRectFeature::roll( float angleA )");
}

void vlf_CompactRectFeature::mirror(float angleA) {
  dataE.mirror(angleA, "void vlf_CompactRectFeature::mirror( float angleA )");
}

void vlf_CompactRectFeature::checkPatch(const vlf_Patch& patchA) const {
  const char* function = "int32 vlf_CompactRectFeature::evaluate( const vlf_Patch& patchA ) const";
  patchA.checkTables(function);
  if (dataE.patchWidthE > patchA.width() || dataE.patchHeightE > patchA.height()) {
    throw ert_Error("%s:\npatch of %i x %i is smaller than the feature's %i x %i", function,
                    patchA.width(), patchA.height(), dataE.patchWidthE, dataE.patchHeightE);
  }
}

bool vlf_CompactRectFeature::normaliser(const vlf_Patch& patchA, bool rejectA,
                                        int32& normA) const {
  checkPatch(patchA);
  float s = static_cast<float>(
      vlf_rectSum(patchA.intPtr(), patchA.intWidth(), patchA.width(), patchA.height()));
  float sq = static_cast<float>(
      vlf_rectSum(patchA.sqrPtr(), patchA.intWidth(), patchA.width(), patchA.height()));
  float mean = s * invAreaE;
  float var = sq * invAreaE + groundVarianceE - mean * mean;
  normA = 0;
  if (rejectA) {
    if (minVarianceE > var || !(var > 0.0f)) return false;
  } else {
    if (var < minVarianceE) var = minVarianceE;
    if (!(var > 0.0f)) return true;
  }
  float norm = static_cast<float>(16384.0 / std::sqrt(static_cast<double>(var)));
  normA = ebs_roundEvenToInt32(norm);
  return true;
}

int32 vlf_CompactRectFeature::evaluatedStages() const {
  return dataE.activeStagesE < dataE.stages() ? dataE.activeStagesE : dataE.stages();
}

int32 vlf_CompactRectFeature::stageLoop(const vlf_Patch& patchA, int32 normA, int32 stagesA,
                                        bool thresholdsA, float& activityA,
                                        float& confidenceA) const {
  const uint32* integral = patchA.intPtr();
  uint32 intWidth = static_cast<uint32>(patchA.intWidth());
  const vlf_CompactRectData* items = dataE.itemsE.arrPtr();
  int32 itemCount = dataE.itemsE.size();
  if (thresholdsA && stagesA > dataE.rejThrArrE.size()) {
    throw ert_Error("%s:\n%i stages but %i rejection thresholds",
                    "int32 vlf_CompactRectFeature::evaluate( const vlf_Patch& patchA ) const",
                    stagesA, dataE.rejThrArrE.size());
  }
  int32 next = 0;
  int32 i = 0;
  for (; i < stagesA; ++i) {
    int32 size = dataE.stageSize(i);
    if (size > itemCount - next) {
      throw ert_Error("%s:\nstage %i reaches beyond the %i items",
                      "int32 vlf_CompactRectFeature::evaluate( const vlf_Patch& patchA ) const",
                      i, itemCount);
    }
    uint32 total = 0;
    for (int32 j = 0; j < size; ++j) {
      total += static_cast<uint32>(items[next + j].activation(normA, integral, intWidth));
    }
    next += size;
    activityA = static_cast<float>(static_cast<int32>(total) * (1.0 / 65536.0) +
                                   static_cast<double>(activityA));
    if (!thresholdsA) continue;
    float thr = dataE.rejThrArrE[i];
    if (thr > activityA) break;
    confidenceA += activityA - thr;
  }
  return i;
}

int32 vlf_CompactRectFeature::evaluateWithNorm(const vlf_Patch& patchA, int32 normA,
                                               vlf_Opinion& opinionA) const {
  int32 n = dataE.activeStagesE;
  float activity = opinionA.activityE;
  float confidence = opinionA.confidenceE;
  int32 passed = 0;
  if (n > 0) passed = stageLoop(patchA, normA, evaluatedStages(), true, activity, confidence);
  opinionA.stagesE += static_cast<uint32>(n);
  opinionA.stageE += static_cast<uint32>(passed);
  opinionA.activityE = activity;
  opinionA.confidenceE = confidence;
  opinionA.statusE = passed == n ? 0 : -1;
  return opinionA.statusE;
}

int32 vlf_CompactRectFeature::decideWithNorm(const vlf_Patch& patchA, int32 normA) const {
  int32 n = evaluatedStages();
  if (n <= 0) return 0;
  float activity = 0.0f;
  float confidence = 0.0f;
  return stageLoop(patchA, normA, n, true, activity, confidence) == n ? 0 : -1;
}

int32 vlf_CompactRectFeature::evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const {
  int32 norm = 0;
  if (!normaliser(patchA, true, norm)) {
    opinionA.statusE = -1;
    return -1;
  }
  return evaluateWithNorm(patchA, norm, opinionA);
}

int32 vlf_CompactRectFeature::evaluate(const vlf_Patch& patchA, float invDevA,
                                       vlf_Opinion& opinionA) const {
  checkPatch(patchA);
  return evaluateWithNorm(patchA, ebs_roundEvenToInt32(invDevA * 16384.0f), opinionA);
}

int32 vlf_CompactRectFeature::evaluate(const vlf_Patch& patchA) const {
  int32 norm = 0;
  if (!normaliser(patchA, true, norm)) return -1;
  return decideWithNorm(patchA, norm);
}

int32 vlf_CompactRectFeature::evaluate(const vlf_Patch& patchA, float invDevA) const {
  checkPatch(patchA);
  return decideWithNorm(patchA, ebs_roundEvenToInt32(invDevA * 16384.0f));
}

float vlf_CompactRectFeature::activity(const vlf_Patch& patchA) const {
  int32 n = dataE.activeStagesE < 0 ? dataE.stages() : evaluatedStages();
  if (n <= 0) return 0.0f;
  int32 norm = 0;
  normaliser(patchA, false, norm);
  float activity = 0.0f;
  float confidence = 0.0f;
  stageLoop(patchA, norm, n, false, activity, confidence);
  return activity;
}
