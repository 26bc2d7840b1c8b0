/*
 * Supplies the colour channel array's class row (13) and its two record refusals. It also
 * instantiates the shared channel-array template for the colour types once here, matching the
 * extern declaration in the header. The refusals are raised while reading the feature list.
 */
#include "vision/zendrik_legacy/vcf/ChannelArr.h"

#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ChannelArrTImpl.h"

namespace {

constexpr char kColorChannelArrRead[] = "esm_InStream& vcf_ChannelArr::read( esm_InStream& inA )";

}  // namespace

const ebs_ClassId& vcf_ChannelTypes::row() { return vcf_classIdArrG[13]; }

void vcf_ChannelTypes::missingFeature() {
  // The read signature prefixes both messages because they arise while a record is read.
  throw ert_Error("%s:\nmissing feature", kColorChannelArrRead);
}

void vcf_ChannelTypes::invalidFeature(const char* classNameA) {
  throw ert_Error("%s:\ninvalid feature (%s); must inherit vcf_Feature", kColorChannelArrRead,
                  classNameA);
}

// Explicit instantiation: the template's code for vcf_ChannelTypes is compiled only in this unit.
template class vlf_ChannelArrT<vcf_ChannelTypes>;
