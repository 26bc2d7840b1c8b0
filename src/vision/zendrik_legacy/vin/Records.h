// Pieces of the network module's records that several classes share.
#ifndef VISION_ZENDRIK_LEGACY_VIN_RECORDS_H_
#define VISION_ZENDRIK_LEGACY_VIN_RECORDS_H_

#include <string>
#include <type_traits>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/esm/InStream.h"

// The version of every record of the module ("1.00", written number only).
constexpr int32 vin_RECORD_VERSION = 100;

// Text: object references (complete objects, quoted file names or NULL)
// appended to listA until "}" is taken; the end of the data before it is the
// parse error "'}' expected".
void vin_readReferencesToBrace(esm_InStream& inA, ebs_ObjectList& listA);

// A layer record's class header and version, then in text "{".
void vin_beginRecord(esm_OutStream& outA, const ebs_Object& layerA);
// The class header and version of a layer record being read.
void vin_beginReading(esm_InStream& inA, ebs_Object& layerA);

// The fields of a layer record, which fieldsA lists in written order by
// calling its argument with each key (as written, padded and ending in
// " = ") and value (a number or anything with write and read).
// vin_writeFields writes them and the closing "}" (text); vin_readFields
// reads them: in binary the values in order, in text the block of
// ebs_readBlock, each pass trying the keys in written order.
template <class Fields>
void vin_writeFields(esm_OutStream& outA, Fields fieldsA) {
  fieldsA([&](const char* keyA, const auto& valueA) { ebs_writeField(outA, keyA, valueA); });
  ebs_endBlock(outA);
}

template <class Fields>
void vin_readFields(esm_InStream& inA, Fields fieldsA) {
  if (!inA.ascii()) {
    fieldsA([&](const char*, auto& valueA) {
      if constexpr (std::is_arithmetic_v<std::remove_reference_t<decltype(valueA)>>) {
        inA.read(valueA);
      } else {
        valueA.read(inA);
      }
    });
    return;
  }
  ebs_readBlock(inA, [&] {
    fieldsA([&](const char* keyA, auto& valueA) {
      const std::string key(keyA);
      ebs_readBlockField(inA, key.substr(0, key.find(" =")).c_str(), valueA);
    });
  });
}

#endif  // VISION_ZENDRIK_LEGACY_VIN_RECORDS_H_
