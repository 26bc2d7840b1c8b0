/*
 * Binds the shared channel-array template to the gray module: its class row, the two read refusals
 * with their error texts, and the explicit instantiation that the header declares extern.
 */
#include "vision/zendrik_legacy/vlf/ChannelArr.h"

#include "vision/zendrik_legacy/vlf/ChannelArrTImpl.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

constexpr char kGrayChannelArrRead[] = "esm_InStream& vlf_ChannelArr::read( esm_InStream& inA )";

}  // namespace

const ebs_ClassId& vlf_ChannelTypes::row() { return vlf_classIdArrG[16]; }

void vlf_ChannelTypes::missingFeature() {
  throw ert_Error("%s:\nmissing feature", kGrayChannelArrRead);
}

void vlf_ChannelTypes::invalidFeature(const char* classNameA) {
  throw ert_Error("%s:\nincorrect feature (%s)", kGrayChannelArrRead, classNameA);
}

template class vlf_ChannelArrT<vlf_ChannelTypes>;
