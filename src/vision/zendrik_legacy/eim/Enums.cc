/*
 * Converts five image-module enumerations to and from their stored names, for strings and for
 * streams. Each enumeration's value-name pairs and its two error texts sit in one NameTable. A
 * macro stamps out the same five functions for each type around that table's nameOf and valueOf,
 * so lookups and failures behave alike for all five. The stream reader takes one word and parses
 * it the same way the string form does.
 */
#include "vision/zendrik_legacy/eim/Enums.h"

#include "vision/zendrik_legacy/ebs/EnumNames.h"

namespace {

// The names of one enumeration and its two error texts.
template <int32 N>
struct NameTable {
  // A reference to an array of exactly N entries, so a table declared with the wrong count fails
  // to compile.
  const ebs_EnumName (&names)[N];
  const char* undefined;
  // A format with one %s, filled with the text that failed to parse; undefined is passed as an
  // argument to "%s", so its own text is never read as a format.
  const char* unparsable;

  const char* nameOf(int32 valueA) const {
    const char* name = ebs_enumName(names, valueA);
    if (name == nullptr) throw ert_Error("%s", undefined);
    return name;
  }

  int32 valueOf(const ebs_String& stringA) const {
    // This is only a local: the caller's target is assigned after valueOf returns, so a failed
    // parse leaves the target unchanged.
    int32 value = 0;
    if (!ebs_enumValue(names, stringA.cStr(), value)) throw ert_Error(unparsable, stringA.cStr());
    return value;
  }
};

// The names are the stored text, not the enumerator identifiers: eim_LeftImage is written as
// LeftImage. A value missing from its table, such as 0 for the stereo component, has no name and
// raises ert_Error.
const ebs_EnumName kPixelAvgNames[] = {{0, "PixelAvgBackground"}, {1, "PixelAvgNodes"}};
const ebs_EnumName kStereoNames[] = {{1, "LeftImage"}, {2, "RightImage"}};
const ebs_EnumName kCameraNames[] = {
    {0, "CameraDetect"}, {1, "SingleRobotics"}, {2, "SingleSonySetup1"}, {3, "StereoSonySetup1"}};
const ebs_EnumName kCompressionNames[] = {{1, "eim_UNCOMPRESSED"}, {2, "eim_4x4_PATCH"}};
const ebs_EnumName kBackgrSupprNames[] = {{1, "ToneDownBckSpp"}};

const NameTable<2> kPixelAvg = {
    kPixelAvgNames,
    "ebs_String& operator<<( ebs_String& stringA, eim_PixelAvgType pixelAvgTypeA ): undefined "
    "pixel average type",
    "const ebs_String& operator>>( const ebs_String& stringA, eim_PixelAvgType& pixelAvgTypeA ): "
    "could not parse '%s'"};
const NameTable<2> kStereo = {
    kStereoNames,
    "ebs_String& operator<<( ebs_String& stringA, eim_StereoComponent stereoComponentA ): "
    "undefined stereo component",
    "const ebs_String& operator>>( const ebs_String& stringA, eim_StereoComponent& "
    "stereoComponentA ): could not parse '%s'"};
const NameTable<4> kCamera = {
    kCameraNames,
    "ebs_String& operator<<( ebs_String& stringA, eim_CameraType cameraTypeA ): undefined camera "
    "type",
    "const ebs_String& operator>>( const ebs_String& stringA, eim_CameraType& cameraTypeA ): "
    "could not parse '%s'"};
const NameTable<2> kCompression = {
    kCompressionNames,
    "ebs_String& operator<<( ebs_String& stringA, eim_CompressionType compressionTypeA ): "
    "undefined compression type",
    "const ebs_String& operator>>( const ebs_String& stringA, eim_CompressionType& "
    "compressionTypeA ): could not parse '%s'"};
const NameTable<1> kBackgrSuppr = {
    kBackgrSupprNames,
    "ebs_String& operator<<( ebs_String& stringA, eim_BackgrSupprType backgrSupprTypeA ): "
    "undefined background suppression type",
    "const ebs_String& operator>>( const ebs_String& stringA, eim_BackgrSupprType& "
    "backgrSupprTypeA ): could not parse '%s'"};

template <class T, int32 N>
void readWord(esm_InStream& inA, const NameTable<N>& tableA, T& valueA) {
  ebs_String word;
  word.readWord(inA);
  // The word is parsed before valueA is touched, so an unknown word throws with valueA as it was.
  valueA = static_cast<T>(tableA.valueOf(word));
}

}  // namespace

// nameFunction is a parameter because the five types name their string function either ebs_string
// or eim_string.
#define EIM_NAMED_ENUM(Type, table, nameFunction)                                      \
  ebs_String& operator<<(ebs_String& stringA, Type valueA) {                           \
    stringA = table.nameOf(valueA);                                                    \
    return stringA;                                                                    \
  }                                                                                    \
  const ebs_String& operator>>(const ebs_String& stringA, Type& valueA) {              \
    valueA = static_cast<Type>(table.valueOf(stringA));                                \
    return stringA;                                                                    \
  }                                                                                    \
  ebs_String nameFunction(Type valueA) { return ebs_String(table.nameOf(valueA)); }    \
  esm_OutStream& operator<<(esm_OutStream& outA, Type valueA) {                        \
    outA.write(table.nameOf(valueA));                                                  \
    return outA;                                                                       \
  }                                                                                    \
  esm_InStream& operator>>(esm_InStream& inA, Type& valueA) {                          \
    readWord(inA, table, valueA);                                                      \
    return inA;                                                                        \
  }

EIM_NAMED_ENUM(eim_PixelAvgType, kPixelAvg, ebs_string)
EIM_NAMED_ENUM(eim_StereoComponent, kStereo, ebs_string)
EIM_NAMED_ENUM(eim_CameraType, kCamera, eim_string)
EIM_NAMED_ENUM(eim_CompressionType, kCompression, eim_string)
EIM_NAMED_ENUM(eim_BackgrSupprType, kBackgrSuppr, ebs_string)

#undef EIM_NAMED_ENUM
