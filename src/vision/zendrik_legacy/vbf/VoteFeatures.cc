/*
 * Implements scoring, record layouts, array checks and creation for the vote features, which all
 * keep their arrays in the shared pattern data. layout() gives each class its record keys, and
 * check() raises ert_Error when the arrays don't fit the elements they describe. activity() scores
 * a patch of column words by summing one vote per element, and create() fills the data from caller
 * arrays. Cover and loose features turn float coefficients into int16 through one helper and keep
 * its scale as the factor; the full feature keeps float coefficients and returns its vote
 * unscaled.
 */
#include "vision/zendrik_legacy/vbf/VoteFeatures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/vbf/Functions.h"

namespace {

// Each class spells its own keys for the same field kinds; the trailing spaces are part of each
// key as written.
constexpr vbf_FieldSpec kCoverKeys[] = {{vbf_WIDTH, "patch width =     "},
                                        {vbf_HEIGHT, "patch height =    "},
                                        {vbf_WORDS, "ptn arr =         "},
                                        {vbf_SHORTS, "tfc arr =         "},
                                        {vbf_FACTOR, "activity factor = "}};
constexpr vbf_FieldSpec kFullKeys[] = {{vbf_WIDTH, "patch width =  "},
                                       {vbf_HEIGHT, "patch height = "},
                                       {vbf_WORDS, "mp arr =       "},
                                       {vbf_SHORTS, "thr arr =      "},
                                       {vbf_FLOATS, "ffc arr =      "}};
constexpr vbf_FieldSpec kLooseKeys[] = {{vbf_WIDTH, "patch width =     "},
                                        {vbf_HEIGHT, "patch height =    "},
                                        {vbf_SHORTS, "data =            "},
                                        {vbf_FACTOR, "activity factor = "}};

// The entry counts must match the lengths of the key tables they name.
constexpr vbf_RecordLayout kCoverLayout{kCoverKeys, 5, 100};
constexpr vbf_RecordLayout kFullLayout{kFullKeys, 5, 100};
constexpr vbf_RecordLayout kLooseLayout{kLooseKeys, 4, 100};

// The coefficients normalised to an absolute sum of 1 and scaled so that the
// largest magnitude becomes 32767: returns the scale (the activity factor)
// and stores the int16 values (nearest, ties to even) in valuesA.
float quantizeCoefficients(const ebs_FloatArr& coefficientsA, ebs_ShortArr& valuesA) {
  // Works on a copy, so the caller's coefficients stay unchanged.
  ebs_FloatArr normalized = coefficientsA;
  vbf_normalize(normalized);
  float largest = 0.0f;
  for (int32 i = 0; i < normalized.size(); ++i) {
    largest = std::max(largest, std::max(normalized[i], -normalized[i]));
  }
  // Example: {3, -1} normalises to {0.75, -0.25}, the factor is 0.75 / 32767, and the values
  // become 32767 and -10922 (from -10922.33).
  float factor = largest / 32767.0f;
  valuesA.size(normalized.size(), false);
  for (int32 i = 0; i < normalized.size(); ++i) {
    // An empty or all-zero input gives factor 0 and all-zero values instead of dividing by zero.
    float value = factor > 0.0f ? normalized[i] / factor : 0.0f;
    // Float error can put the largest magnitude slightly past 32767; clamping keeps the int16 cast
    // in range.
    value = std::min(32767.0f, std::max(-32767.0f, value));
    valuesA[i] = static_cast<int16>(ebs_roundEvenToInt32(value));
  }
  return factor;
}

// A count at or below the threshold is a match, so threshold 0 needs an exact match and a negative
// threshold always votes against.
int32 vote(int32 differingA, int32 thresholdA, int32 coefficientA) {
  return differingA <= thresholdA ? coefficientA : -coefficientA;
}

}  // namespace

// ---------------------------------------------------------------------------
// vbf_CoverFeature

const vbf_RecordLayout& vbf_CoverFeature::layout() const { return kCoverLayout; }

void vbf_CoverFeature::check(const vbf_PatternData& dataA, const char* functionA) const {
  // The pattern count is half the shorts (a trailing odd short is ignored), with w words per
  // pattern.
  vbf_checkArray(dataA.wordsE.size(), static_cast<int64>(dataA.shortsE.size() / 2) * dataA.widthE,
                 "ptn arr", functionA);
}

float vbf_CoverFeature::activity(const uint32* patchA) const {
  // Must agree with check(): pattern k starts at word k * width, and its pair is shorts 2k and 2k
  // + 1.
  int32 patterns = dataE.shortsE.size() / 2;
  int32 width = dataE.widthE;
  int32 total = 0;
  for (int32 k = 0; k < patterns; ++k) {
    const int32* pattern = dataE.wordsE.arrPtr() + static_cast<int64>(k) * width;
    int32 differing = 0;
    for (int32 j = 0; j < width; ++j) {
      differing += vbf_bitCount(static_cast<uint32>(pattern[j]) ^ patchA[j]);
    }
    // Example: threshold 3, coefficient 100 and 2 differing bits add 100; 4 differing bits
    // subtract it.
    total += vote(differing, dataE.shortsE[2 * k], dataE.shortsE[2 * k + 1]);
  }
  // The int32 total times the factor restores the scale that quantizeCoefficients divided out.
  return static_cast<float>(total) * dataE.factorE;
}

void vbf_CoverFeature::create(int32 patchWidthA, int32 patchHeightA, const ebs_IntArr& ptnArrA,
                              const ebs_ShortArr& thrArrA, const ebs_FloatArr& ffcArrA) {
  const char* function = "void vbf_CoverFeature::create( .... )";
  // activity() compares all 32 bits of every word unmasked, so only a height of 32 gives a
  // meaningful count.
  if (patchHeightA != 32) throw ert_Error("%s:\npatchHeightA must be 32", function);
  int32 patterns = ffcArrA.size();
  // Thresholds beyond the coefficient count are dropped, while the word array is stored whole.
  if (thrArrA.size() < patterns || ptnArrA.size() < static_cast<int64>(patterns) * patchWidthA) {
    throw ert_Error("%s:\n%i coefficients, %i thresholds and %i pattern words for width %i",
                    function, patterns, thrArrA.size(), ptnArrA.size(), patchWidthA);
  }
  ebs_ShortArr coefficients;
  float factor = quantizeCoefficients(ffcArrA, coefficients);
  dataE.widthE = patchWidthA;
  dataE.heightE = 32;
  dataE.wordsE = ptnArrA;
  // Interleaves (threshold, coefficient) pairs in the order activity() reads them.
  dataE.shortsE.size(2 * patterns, false);
  for (int32 i = 0; i < patterns; ++i) {
    dataE.shortsE[2 * i] = thrArrA[i];
    dataE.shortsE[2 * i + 1] = coefficients[i];
  }
  dataE.factorE = factor;
}

// ---------------------------------------------------------------------------
// vbf_FullFeature

const vbf_RecordLayout& vbf_FullFeature::layout() const { return kFullLayout; }

void vbf_FullFeature::check(const vbf_PatternData& dataA, const char* functionA) const {
  int64 elements = dataA.floatsE.size();
  // Each element takes 2 * width words, a mask word and then a pattern word for each column.
  vbf_checkArray(dataA.wordsE.size(), elements * 2 * dataA.widthE, "mp arr", functionA);
  vbf_checkArray(dataA.shortsE.size(), elements, "thr arr", functionA);
}

float vbf_FullFeature::activity(const uint32* patchA) const {
  int32 width = dataE.widthE;
  float total = 0.0f;
  for (int32 k = 0, elements = dataE.floatsE.size(); k < elements; ++k) {
    const int32* block = dataE.wordsE.arrPtr() + static_cast<int64>(k) * 2 * width;
    int32 differing = 0;
    for (int32 j = 0; j < width; ++j) {
      // Only bits set in the mask count, so a column with mask 0 never adds to the count.
      differing += vbf_bitCount((static_cast<uint32>(block[2 * j + 1]) ^ patchA[j]) &
                                static_cast<uint32>(block[2 * j]));
    }
    float coefficient = dataE.floatsE[k];
    // The float coefficient itself is added or subtracted; no factor applies to this feature.
    total += static_cast<int16>(differing) <= dataE.shortsE[k] ? coefficient : -coefficient;
  }
  return total;
}

// Example: {2, -2} becomes {0.5, -0.5}; an all-zero or empty array stays all zero.
void vbf_FullFeature::normalize() {
  float sum = 0.0f;
  for (int32 i = 0; i < dataE.floatsE.size(); ++i) sum += std::fabs(dataE.floatsE[i]);
  for (int32 i = 0; i < dataE.floatsE.size(); ++i) {
    dataE.floatsE[i] = sum > 0.0f ? dataE.floatsE[i] / sum : 0.0f;
  }
}

// ---------------------------------------------------------------------------
// Loose features

template <class Derived, int Row, int Columns>
const vbf_RecordLayout& vbf_LooseFeatureOf<Derived, Row, Columns>::layout() const {
  // Both loose geometries share one record layout.
  return kLooseLayout;
}

template <class Derived, int Row, int Columns>
void vbf_LooseFeatureOf<Derived, Row, Columns>::check(const vbf_PatternData& dataA,
                                                      const char* functionA) const {
  const ebs_ShortArr& elements = dataA.shortsE;
  // Every element is a triple (position, entry, coefficient), so a partial trailing triple is
  // refused.
  if (elements.size() % 3 != 0) {
    throw ert_Error("%s:\ndata of %i entries is not whole elements of 3", functionA,
                    elements.size());
  }
  for (int32 i = 0; i < elements.size(); i += 3) {
    int32 x = elements[i] & 0xFF;
    int32 y = (elements[i] >> 8) & 0xFF;
    // Example: with width 4, a 2x4 cell at x = 3 would read column 4 and is refused. Rows of a
    // cell that lie past 31 come out as zeros through the shift.
    if (x + Columns > dataA.widthE || y > 31) {
      throw ert_Error("%s:\nelement %i at (%i, %i) reads outside the %i columns and 32 rows",
                      functionA, i / 3, x, y, dataA.widthE);
    }
  }
}

template <class Derived, int Row, int Columns>
float vbf_LooseFeatureOf<Derived, Row, Columns>::activity(const uint32* patchA) const {
  const ebs_ShortArr& elements = this->dataE.shortsE;
  int32 total = 0;
  // The i + 2 bound skips a trailing partial element.
  for (int32 i = 0; i + 2 < elements.size(); i += 3) {
    uint32 x = elements[i] & 0xFF;
    uint32 y = (elements[i] >> 8) & 0xFF;
    // Rows beyond 31 read as 0.
    auto rows = [&](uint32 columnA) { return y < 32 ? patchA[columnA] >> y : 0u; };
    // Example: column word 0x3C with y = 2 shifts to 0xF, giving the 1x8 cell 0x0F; for 2x4 the
    // left column fills bits 0..3 and the right column bits 4..7.
    uint32 cell = Columns == 1 ? rows(x) & 0xFF : (rows(x) & 0xF) | ((rows(x + 1) & 0xF) << 4);
    // Reading the entry as unsigned keeps the threshold byte from sign-extending, so 200 stays
    // 200; a cell has at most 8 differing bits.
    uint32 entry = static_cast<uint16>(elements[i + 1]);
    int32 differing = vbf_bitCount(cell ^ (entry & 0xFF));
    total += vote(differing, static_cast<int32>(entry >> 8), elements[i + 2]);
  }
  return static_cast<float>(total) * this->dataE.factorE;
}

template <class Derived, int Row, int Columns>
void vbf_LooseFeatureOf<Derived, Row, Columns>::create(int32 patchWidthA, int32 patchHeightA,
                                                       const ets_Int2DVecArr& posArrA,
                                                       const ebs_ByteArr& ptnArrA,
                                                       const ebs_ByteArr& thrArrA,
                                                       const ebs_FloatArr& ffcArrA) {
  int32 count = posArrA.size();
  if (ptnArrA.size() < count || thrArrA.size() < count || ffcArrA.size() < count) {
    throw ert_Error("%s:\n%i positions, %i patterns, %i thresholds, %i coefficients",
                    (std::string("void ") + this->pid().name() + "::create( .... )").c_str(), count,
                    ptnArrA.size(), thrArrA.size(), ffcArrA.size());
  }
  ebs_FloatArr coefficients = ffcArrA;
  // Resizing to the position count drops extra coefficients before quantisation, so only used
  // coefficients are normalised.
  coefficients.size(count, true);
  ebs_ShortArr values;
  float factor = quantizeCoefficients(coefficients, values);
  vbf_PatternData& data = this->dataE;
  data.widthE = patchWidthA;
  data.heightE = patchHeightA;
  data.shortsE.size(3 * count, false);
  for (int32 i = 0; i < count; ++i) {
    // Packs y into the high byte and x into the low byte, the order check() and activity() decode.
    data.shortsE[3 * i] = static_cast<int16>((posArrA[i].yE << 8) | posArrA[i].xE);
    // Threshold in the high byte, pattern in the low byte, as activity() splits the entry.
    data.shortsE[3 * i + 1] = static_cast<int16>((thrArrA[i] << 8) | ptnArrA[i]);
    data.shortsE[3 * i + 2] = values[i];
  }
  data.factorE = factor;
}

// Explicit instantiation makes the template members defined in this file available to the two
// loose classes.
template class vbf_LooseFeatureOf<vbf_Loose1x8Feature, 0x14, 1>;
template class vbf_LooseFeatureOf<vbf_Loose2x4Feature, 0x15, 2>;
