// Member definitions of vlf_RectCells and vlf_RectCascade (RectCells.h),
// included by the sources that instantiate them: the gray and the colour
// compact rectangle features.
#ifndef VISION_ZENDRIK_LEGACY_VLF_RECT_CELLS_IMPL_H_
#define VISION_ZENDRIK_LEGACY_VLF_RECT_CELLS_IMPL_H_

#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/vlf/CompactBins.h"
#include "vision/zendrik_legacy/vlf/Patch.h"
#include "vision/zendrik_legacy/vlf/RectCells.h"

// A pattern: a grid of cols x rows cells with a weight per cell, row by
// row. Patterns that are the whole extent minus k times one cell are summed
// in that form (8 table reads).
struct vlf_RectPattern {
  // cols x rows cells, with weights holding cols * rows entries row by row. With k 0 every cell is
  // summed times its weight. With k nonzero the extent is summed and k times the cell at (cellCol,
  // cellRow) is subtracted, which equals the weighted sum when that cell's weight is 1 - k and
  // every other weight is 1.
  uint8 cols;
  uint8 rows;
  int8 weights[9];
  uint8 k;
  uint8 cellCol;
  uint8 cellRow;
};

inline constexpr uint32 kVlfRectPatterns = 19;

// The cell weights of every pattern but the last (a single cell, a plain sum) add up to 0, so
// those patterns answer 0 on a uniform window. Pattern 6, for example, has eight cells of 1 and a
// centre of -8, and it is summed as the extent minus 9 times the centre.
inline constexpr vlf_RectPattern kVlfRectPatternsG[kVlfRectPatterns] = {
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

// The new pattern of every pattern under each move (vlf_ItemMove order), and
// whether the item is then inverted.
inline constexpr uint8 kVlfRectMovedG[4][kVlfRectPatterns] = {
    {3, 4, 5, 0, 1, 2, 6, 7, 9, 10, 11, 8, 14, 15, 13, 12, 17, 16, 18},
    {3, 4, 5, 0, 1, 2, 6, 7, 11, 8, 9, 10, 15, 14, 12, 13, 17, 16, 18},
    {0, 1, 2, 3, 4, 5, 6, 7, 11, 10, 9, 8, 12, 13, 15, 14, 16, 17, 18},
    {0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 11, 10, 13, 12, 14, 15, 16, 17, 18},
};
// Indexed [move][old pattern]. A true entry marks a move after which the item's pattern is the
// negative of the listed new one, and turn then inverts the item. The checkerboard pattern 7 is
// inverted by every move; the symmetric pattern 6 and the single cell 18 are inverted by none.
inline constexpr bool kVlfRectInvertedG[4][kVlfRectPatterns] = {
    {false, false, false, true, false, false, false, true, false, false, false, false, false,
     false, false, false, true, false, false},
    {true, false, false, false, false, false, false, true, false, false, false, false, false,
     false, false, false, false, true, false},
    {true, false, false, false, false, false, false, true, false, false, false, false, false,
     false, false, false, false, true, false},
    {false, false, false, true, false, false, false, true, false, false, false, false, false,
     false, false, false, true, false, false},
};

// The sum over the cells [c0, c1) x [r0, r1) of a grid of cells cellStepA
// table entries wide and hA rows high whose corner is entry pA (uint32
// arithmetic).
inline uint32 vlf_rectCellSum(const uint32* pA, uint32 intWidthA, uint32 cellStepA, uint32 hA,
                              uint32 c0A, uint32 r0A, uint32 c1A, uint32 r1A) {
  // Cell rows are hA table rows apart and cell columns cellStepA entries apart, so cell row r
  // starts at r * hA * intWidthA. The four corner reads subtract in uint32, where wrap-around
  // cancels, so the result is exact whenever the true sum fits in 32 bits.
  const uint32* top = pA + r0A * hA * intWidthA;
  const uint32* bottom = pA + r1A * hA * intWidthA;
  return bottom[c1A * cellStepA] - bottom[c0A * cellStepA] - top[c1A * cellStepA] +
         top[c0A * cellStepA];
}

// ---------------------------------------------------------------- item

template <class Kind>
void vlf_RectCells<Kind>::rawInit() {
  xE = yE = wE = hE = typeE = actShiftE = 0;
  argWeightE = 0;
  for (int8& act : actArrE) act = 0;
  argOffsetE = 0;
}

template <class Kind>
int32 vlf_RectCells<Kind>::extentWidth() const {
  // The extent is cols cells of wE pixels: pattern 1 (3 x 1) with wE 4 spans 12. The error names
  // the kind's inside signature even when another member called this.
  if (typeE >= kTypes) throw ert_Error("%s:\ninvalid type", Kind::kInside);
  return kVlfRectPatternsG[shape()].cols * wE;
}

template <class Kind>
int32 vlf_RectCells<Kind>::extentHeight() const {
  if (typeE >= kTypes) throw ert_Error("%s:\ninvalid type", Kind::kInside);
  return kVlfRectPatternsG[shape()].rows * hE;
}

template <class Kind>
bool vlf_RectCells<Kind>::inside(int32 patchWidthA, int32 patchHeightA) const {
  // uint8 positions plus extents are computed in int, so they cannot wrap; an invalid type raises
  // from extentWidth instead of answering false.
  return xE + extentWidth() <= patchWidthA && yE + extentHeight() <= patchHeightA;
}

template <class Kind>
void vlf_RectCells<Kind>::checkIntegrity(int32 patchWidthA, int32 patchHeightA) const {
  // Placement is tested first. The zero-size test applies only to kinds that set kEmptyCells, so
  // for the other kinds an empty item at a valid place passes.
  if (!inside(patchWidthA, patchHeightA)) {
    throw ert_Error("%s:\nIntegrity test failed", Kind::kCheckIntegrity);
  }
  if (Kind::kEmptyCells && (wE == 0 || hE == 0)) {
    throw ert_Error("%s:\nitem of width %u and height %u has no area", Kind::kCheckIntegrity,
                    wE, hE);
  }
}

template <class Kind>
bool vlf_RectCells<Kind>::create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA,
                                 int32 wA, int32 hA, uint32 typeA) {
  // The type is tested before any field changes. The sizes are stored before their zero test, so a
  // false result for a zero width or height leaves the new position, size and type in place.
  // Values above 255 keep only their low 8 bits: 260 becomes 4.
  if (typeA >= kTypes) return false;
  xE = static_cast<uint8>(xA);
  yE = static_cast<uint8>(yA);
  wE = static_cast<uint8>(wA);
  hE = static_cast<uint8>(hA);
  typeE = static_cast<uint8>(typeA);
  if (wE == 0 || hE == 0) return false;
  // Weight 1 gives arg weight 16384 / area: a 2 x 1 pattern of 4 x 4 cells has area 32 and gets
  // 512. With the activations cleared, activation answers 0 until actArr sets them.
  setWgtOffs(1.0f, 0.0f);
  for (int8& act : actArrE) act = 0;
  return inside(patchWidthA, patchHeightA);
}

template <class Kind>
void vlf_RectCells<Kind>::setWgtOffs(float wgtA, float offsA) {
  if (typeE >= kTypes) throw ert_Error("%s:\ninvalid type", Kind::kSetWgtOffs);
  if (wE == 0 || hE == 0) {
    throw ert_Error("%s:\nitem of width %u and height %u has no area", Kind::kSetWgtOffs, wE, hE);
  }
  const vlf_RectPattern& pattern = kVlfRectPatternsG[shape()];
  // The product is the extent area in pixels, at most 3 * 3 * 255 * 255, which uint32 holds.
  // Division is integer: area 24 gives factor 682, and wgtA 1.5 then gives arg weight 1023; an
  // area above 16384 gives factor 0 and weight 0.
  uint32 divisor = static_cast<uint32>(pattern.cols) * pattern.rows * wE * hE;
  uint32 factor = 16384u / divisor;
  int32 weight = ebs_roundEvenToInt32(wgtA * static_cast<float>(factor));
  argWeightE = static_cast<uint16>(weight > 65535 ? 65535 : weight);
  // 2^24 is one bin in activation, so an offset of 0.5 becomes 8388608, half a bin.
  argOffsetE = ebs_roundEvenToInt32(offsA * 16777216.0f);
}

template <class Kind>
void vlf_RectCells<Kind>::actArr(const ebs_FloatArr& actArrA) {
  // vlf_quantiseActivations turns the sixteen activations into int8 values and one shared shift;
  // its errors name the kind's act arr signature.
  vlf_quantiseActivations(actArrA, actArrE, actShiftE, Kind::kActArr);
}

template <class Kind>
void vlf_RectCells<Kind>::invert() {
  // In activation, a = norm * response + offset selects bin a >> 24. With the offset replaced by
  // 0x0FFFFFFF - offset, a negated response gives 0x0FFFFFFF - a, whose bin is 15 - (a >> 24) for
  // a in [0, 2^28): 0x05000000 (bin 5) becomes 0x0AFFFFFF (bin 10). Reversing the table then
  // returns the old bin's activation, and values clamped at one end land at the other.
  argOffsetE = static_cast<int32>(0x0FFFFFFFu - static_cast<uint32>(argOffsetE));
  for (int32 i = 0; i < 8; ++i) {
    int8 act = actArrE[i];
    actArrE[i] = actArrE[15 - i];
    actArrE[15 - i] = act;
  }
}

template <class Kind>
int32 vlf_RectCells<Kind>::response(const uint32* integralA, uint32 intWidthA) const {
  if (typeE >= kTypes) return 0;
  const vlf_RectPattern& pattern = kVlfRectPatternsG[shape()];
  // Colour tables interleave the channels, 1 << kColorBits entries per pixel, so pixel column x is
  // at entry (x << kColorBits) + channel; for gray both shifts are 0 and the channel is 0.
  const uint32* p = integralA + static_cast<uint32>(yE) * intWidthA +
                    (static_cast<uint32>(xE) << Kind::kColorBits) + channel();
  uint32 cellStep = static_cast<uint32>(wE) << Kind::kColorBits;
  uint32 sum;
  // Extent-minus-cell patterns need two cell sums (8 reads) instead of one sum per cell; pattern 6
  // would otherwise take nine.
  if (pattern.k != 0) {
    uint32 extent = vlf_rectCellSum(p, intWidthA, cellStep, hE, 0, 0, pattern.cols, pattern.rows);
    uint32 cell = vlf_rectCellSum(p, intWidthA, cellStep, hE, pattern.cellCol, pattern.cellRow,
                                  pattern.cellCol + 1u, pattern.cellRow + 1u);
    sum = extent - pattern.k * cell;
  } else {
    sum = 0;
    for (uint32 r = 0; r < pattern.rows; ++r) {
      for (uint32 c = 0; c < pattern.cols; ++c) {
        uint32 cell = vlf_rectCellSum(p, intWidthA, cellStep, hE, c, r, c + 1, r + 1);
        // A negative weight becomes a large uint32, and the product wraps to the same bits as the
        // signed product, so the uint32 sum equals the signed sum modulo 2^32.
        sum += static_cast<uint32>(static_cast<int32>(pattern.weights[r * pattern.cols + c])) *
               cell;
      }
    }
  }
  // The scaled sum is taken modulo 2^32 and read back as int32; activation multiplies it by the
  // normaliser in the same way.
  return static_cast<int32>(sum * argWeightE);
}

template <class Kind>
void vlf_RectCells<Kind>::checkMovable(const char* functionA) const {
  // Called before any field moves, so an invalid item raises while still unchanged.
  if (typeE >= kTypes) throw ert_Error("%s: unhandled type '%i'", functionA, typeE);
}

template <class Kind>
void vlf_RectCells<Kind>::turn(vlf_ItemMove moveA) {
  // The old pattern is read before typeE changes, and the channel bits carry over unchanged.
  uint32 from = shape();
  bool invertItem = kVlfRectInvertedG[moveA][from];
  typeE = static_cast<uint8>((static_cast<uint32>(kVlfRectMovedG[moveA][from])
                              << Kind::kColorBits) |
                             channel());
  // invert touches only the offset and the activations, so it does not matter that it runs after
  // the retype.
  if (invertItem) invert();
}

template <class Kind>
void vlf_RectCells<Kind>::rotateRight(int32 patchHeightA) {
  checkMovable(Kind::kRotateRight);
  // The new position uses the old extent height, taken before the swap: vlf_rotateRight sets x to
  // patchHeightA - (y + extent height) and y to the old x. Pattern 0 (2 x 1) with w 3 and h 5
  // spans 6 x 5; after the swap and turn it is pattern 3 (1 x 2) with w 5 and h 3, spanning 5 x 6.
  vlf_rotateRight(xE, yE, static_cast<uint8>(extentHeight()), patchHeightA);
  uint8 w = wE;
  wE = hE;
  hE = w;
  turn(vlf_ROTATE_RIGHT);
}

template <class Kind>
void vlf_RectCells<Kind>::rotateLeft(int32 patchWidthA) {
  checkMovable(Kind::kRotateLeft);
  // The opposite turn: y becomes patchWidthA - (x + extent width) and x becomes the old y, with
  // the extent again taken before the swap.
  vlf_rotateLeft(xE, yE, static_cast<uint8>(extentWidth()), patchWidthA);
  uint8 w = wE;
  wE = hE;
  hE = w;
  turn(vlf_ROTATE_LEFT);
}

template <class Kind>
void vlf_RectCells<Kind>::mirrorX(int32 patchWidthA) {
  checkMovable(Kind::kMirrorX);
  // x becomes patchWidthA - (x + extent width), e.g. 24 - (2 + 4) = 18. The sizes stay the same;
  // only the pattern may change.
  vlf_mirrorX(xE, static_cast<uint8>(extentWidth()), patchWidthA);
  turn(vlf_MIRROR_X);
}

template <class Kind>
void vlf_RectCells<Kind>::mirrorY(int32 patchHeightA) {
  checkMovable(Kind::kMirrorY);
  // The same along y; an extent larger than the room left wraps the uint8 position.
  vlf_mirrorY(yE, static_cast<uint8>(extentHeight()), patchHeightA);
  turn(vlf_MIRROR_Y);
}

template <class Kind>
void vlf_RectCells<Kind>::writeWeights(esm_OutStream& outA) const {
  // Binary output writes the four fields in the same order without labels; text output puts the
  // labels between them and ends with a line feed.
  bool text = outA.ascii();
  if (text) outA.write("\narg offset = ");
  outA.write(argOffsetE);
  if (text) outA.write(" arg weight = ");
  outA.write(argWeightE);
  if (text) outA.write("\nact arr = (");
  vlf_writeActivations(outA, actArrE);
  if (text) outA.write(")\nact shift = ");
  outA.write(actShiftE);
  if (text) outA.write('\n');
}

template <class Kind>
void vlf_RectCells<Kind>::readWeights(esm_InStream& inA) {
  bool text = inA.ascii();
  // Text input checks each label in the order writeWeights writes them, before the value it
  // introduces; binary input reads the fields back to back.
  if (text) inA.check("arg offset =");
  inA.read(argOffsetE);
  if (text) inA.check("arg weight =");
  inA.read(argWeightE);
  if (text) inA.check("act arr = (");
  vlf_readActivations(inA, actArrE);
  if (text) inA.check(")");
  if (text) inA.check("act shift =");
  inA.read(actShiftE);
}

// ------------------------------------------------------------- cascade

template <class Types>
vlf_RectCascade<Types>::vlf_RectCascade(const vlf_RectCascade& cascadeA)
    : ert_RefCounter(),
      vlf_CompactFeatureT<typename Types::Feature, typename Types::Item, typename Types::Specs>(
          cascadeA),
      invAreaE(0.0f),
      groundVarianceE(0.0f) {}

template <class Types>
void vlf_RectCascade<Types>::rawInit() {
  vlf_CompactFeatureT<typename Types::Feature, typename Types::Item,
                      typename Types::Specs>::rawInit();
  invAreaE = 0.0f;
  groundVarianceE = 0.0f;
}

template <class Types>
void vlf_RectCascade<Types>::assignCascade(const vlf_RectCascade& cascadeA) {
  invAreaE = cascadeA.invAreaE;
  groundVarianceE = cascadeA.groundVarianceE;
  this->assignCompact(cascadeA);
}

template <class Types>
void vlf_RectCascade<Types>::checkIntegrity() const {
  // The data container runs the checks and names the feature's checkIntegrity signature in its
  // errors.
  this->dataE.checkIntegrity(Types::kCheckIntegrity);
}

template <class Types>
void vlf_RectCascade<Types>::roll(float angleA) {
  this->dataE.roll(angleA, Types::kRoll);
}

template <class Types>
void vlf_RectCascade<Types>::mirror(float angleA) {
  this->dataE.mirror(angleA, Types::kMirror);
}

template <class Types>
bool vlf_RectCascade<Types>::normaliser(const Patch& patchA, bool rejectA, int32& normA) const {
  // The patch is checked against the cascade's data before its tables are read.
  this->dataE.checkPatch(patchA, Types::kEvaluate);
  // Channel 0 of a colour table: the window spans four entries per pixel.
  int32 entries = patchA.width() << Types::Item::kColorBits;
  // Sum and squared sum over the whole window; with invAreaE equal to 1 / pixel count, these give
  // the mean and E[x^2].
  float s = static_cast<float>(
      vlf_rectSum(patchA.intPtr(), patchA.intWidth(), entries, patchA.height()));
  float sq = static_cast<float>(
      vlf_rectSum(patchA.sqrPtr(), patchA.intWidth(), entries, patchA.height()));
  float mean = s * invAreaE;
  // var = E[x^2] + ground variance - mean^2. For window 0, 2 with invAreaE 0.5: mean 1, var 2 - 1
  // = 1, normaliser 16384.
  float var = sq * invAreaE + groundVarianceE - mean * mean;
  normA = 0;
  if (rejectA) {
    // A patch is rejected when its variance is below min variance or not positive; the negated
    // test also rejects a NaN variance.
    if (this->minVarianceE > var || !(var > 0.0f)) return false;
  } else {
    // On the activity path the variance is floored at min variance. If it is still not positive,
    // the patch counts as valid with normaliser 0, so each item's bin comes from its offset alone.
    if (var < this->minVarianceE) var = this->minVarianceE;
    if (!(var > 0.0f)) return true;
  }
  // Computed in double and rounded to even: var 4 gives 8192.
  float norm = static_cast<float>(16384.0 / std::sqrt(static_cast<double>(var)));
  normA = ebs_roundEvenToInt32(norm);
  return true;
}

template <class Types>
int32 vlf_RectCascade<Types>::stageLoop(const Patch& patchA, int32 normA, int32 stagesA,
                                        bool thresholdsA, float& activityA,
                                        float& confidenceA) const {
  const uint32* integral = patchA.intPtr();
  uint32 intWidth = static_cast<uint32>(patchA.intWidth());
  const auto& data = this->dataE;
  // The thresholds are checked only when the loop compares against them.
  if (thresholdsA) data.checkThresholds(stagesA, nullptr, Types::kEvaluate);
  int32 next = 0;
  int32 i = 0;
  for (; i < stagesA; ++i) {
    // Stage items lie back to back: next is the index of stage i's first item and advances by the
    // stage's size.
    int32 size = data.stageItems(i, next, Types::kEvaluate);
    uint32 total = 0;
    for (int32 j = 0; j < size; ++j) {
      // Activations add up in uint32, so overflow wraps; the total is then read as int32.
      total += static_cast<uint32>(data.itemsE[next + j].activation(normA, integral, intWidth));
    }
    next += size;
    // The total is in units of 1/65536, so 98304 adds 1.5. The gray kind adds it in double and
    // rounds once; the colour kind scales and adds in float, so the two can differ in the last
    // bit.
    if (Types::kDoubleStages) {
      activityA = static_cast<float>(static_cast<int32>(total) * (1.0 / 65536.0) +
                                     static_cast<double>(activityA));
    } else {
      activityA = activityA + static_cast<float>(static_cast<int32>(total)) * (1.0f / 65536.0f);
    }
    if (!thresholdsA) continue;
    float thr = data.rejThrArrE[i];
    // A stage fails when its threshold exceeds the running activity. i then counts only the stages
    // passed, and the failing stage adds nothing to confidence.
    if (thr > activityA) break;
    // Each passed stage adds its margin above the threshold.
    confidenceA += activityA - thr;
  }
  return i;
}

template <class Types>
int32 vlf_RectCascade<Types>::evaluateWithNorm(const Patch& patchA, int32 normA,
                                               Opinion& opinionA) const {
  // Activity and confidence continue from the opinion's values, so consecutive evaluations
  // accumulate in one opinion.
  int32 n = this->dataE.activeStagesE;
  float activity = opinionA.activityE;
  float confidence = opinionA.confidenceE;
  int32 passed = 0;
  if (n > 0) {
    passed = stageLoop(patchA, normA, this->dataE.evaluatedStages(), true, activity, confidence);
  }
  // stages grows by the active stages whether the patch passed or not, and stage by the stages
  // passed; with no active stages nothing runs and the status is 0.
  opinionA.stagesE += static_cast<uint32>(n);
  opinionA.stageE += static_cast<uint32>(passed);
  opinionA.activityE = activity;
  opinionA.confidenceE = confidence;
  opinionA.statusE = passed == n ? 0 : -1;
  return opinionA.statusE;
}

template <class Types>
int32 vlf_RectCascade<Types>::decideWithNorm(const Patch& patchA, int32 normA) const {
  // The accumulators start at 0; with no stages to evaluate, the patch is accepted.
  int32 n = this->dataE.evaluatedStages();
  if (n <= 0) return 0;
  float activity = 0.0f;
  float confidence = 0.0f;
  return stageLoop(patchA, normA, n, true, activity, confidence) == n ? 0 : -1;
}

template <class Types>
int32 vlf_RectCascade<Types>::evaluate(const Patch& patchA, Opinion& opinionA) const {
  int32 norm = 0;
  // A flat patch sets only the status; stage counts, activity and confidence stay as the caller
  // left them.
  if (!normaliser(patchA, true, norm)) {
    opinionA.statusE = -1;
    return -1;
  }
  return evaluateWithNorm(patchA, norm, opinionA);
}

template <class Types>
int32 vlf_RectCascade<Types>::evaluate(const Patch& patchA, float invDevA,
                                       Opinion& opinionA) const {
  this->dataE.checkPatch(patchA, Types::kEvaluate);
  // The caller's inverse deviation takes the place of normaliser: 1.0 gives 16384, the value
  // normaliser derives for unit variance. Because normaliser is skipped, the patch check is made
  // here, and min variance is not tested.
  return evaluateWithNorm(patchA, ebs_roundEvenToInt32(invDevA * 16384.0f), opinionA);
}

template <class Types>
int32 vlf_RectCascade<Types>::evaluate(const Patch& patchA) const {
  int32 norm = 0;
  if (!normaliser(patchA, true, norm)) return -1;
  return decideWithNorm(patchA, norm);
}

template <class Types>
int32 vlf_RectCascade<Types>::evaluate(const Patch& patchA, float invDevA) const {
  this->dataE.checkPatch(patchA, Types::kEvaluate);
  return decideWithNorm(patchA, ebs_roundEvenToInt32(invDevA * 16384.0f));
}

template <class Types>
float vlf_RectCascade<Types>::activity(const Patch& patchA) const {
  // A negative active count means every stage; otherwise the evaluated stages run.
  int32 n = this->dataE.activeStagesE < 0 ? this->dataE.stages() : this->dataE.evaluatedStages();
  if (n <= 0) return 0.0f;
  int32 norm = 0;
  // With rejectA false, normaliser always returns true, so its result is not needed.
  normaliser(patchA, false, norm);
  float activity = 0.0f;
  float confidence = 0.0f;
  // With the thresholds off, all n stages add to activity and none stops the loop.
  stageLoop(patchA, norm, n, false, activity, confidence);
  return activity;
}

#endif  // VISION_ZENDRIK_LEGACY_VLF_RECT_CELLS_IMPL_H_
