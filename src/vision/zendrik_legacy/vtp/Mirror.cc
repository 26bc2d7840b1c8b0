/*
 * Pairs node ids whose registry names differ only by swapping "Left" and "Right", and uses those
 * pairs to mirror a spatial graph horizontally. vtp_symmetryMap builds the pairing,
 * vtp_mapGraphIds renames graph nodes through it, and vtp_mirrorX renames first and then reflects
 * positions and the principal matrix.
 */
#include "vision/zendrik_legacy/vtp/Mirror.h"

#include <string>

#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"

namespace {

// Replaces every occurrence of fromA, scanning left to right and going on
// after the inserted text.
void replaceAll(std::string& textA, const std::string& fromA, const std::string& toA) {
  size_t position = 0;
  while ((position = textA.find(fromA, position)) != std::string::npos) {
    textA.replace(position, fromA.size(), toA);
    // Skipping past the inserted text keeps a replacement that itself contains fromA from being
    // matched again.
    position += toA.size();
  }
}

}  // namespace

ebs_ObjectISet vtp_symmetryMap(const ebs_IntAssoc& nodeRegistryA) {
  ebs_ObjectISet map;
  {
    // The registry is read data: its ids come in any order. The fill puts
    // them in order when it ends, before the map is returned.
    ebs_ObjectISet::Fill fill(map);
    for (int32 i = 0; i < nodeRegistryA.size(); ++i) {
      const ebs_String& name = nodeRegistryA.stringAt(i);
      std::string swapped(name.cStr());
      if (swapped.find("Left") == std::string::npos) continue;
      // The placeholder must not already occur in a name, or the last swap step would turn it into
      // "Right" as well.
      if (swapped.find("####") != std::string::npos) {
        throw ert_Error("%s:\npartial string '####' is used as indentifyer in node registry",
                        "ebs_ObjectISet vtp_symmetryMap( const ebs_IntAssoc& nodeRegistryA )");
      }
      // Three passes swap both words without one undoing the other: "LeftToRight" becomes
      // "####ToRight", then "####ToLeft", then "RightToLeft".
      replaceAll(swapped, "Left", "####");
      replaceAll(swapped, "Right", "Left");
      replaceAll(swapped, "####", "Right");
      int32 own = 0;
      int32 partner = 0;
      if (!nodeRegistryA.contains(name, own)) continue;
      if (!nodeRegistryA.contains(ebs_String(swapped.c_str()), partner)) continue;
      // Both directions are set here because names holding only "Right" are skipped above and
      // never start a pair.
      fill.set(own, ebs_IntObj(partner));
      fill.set(partner, ebs_IntObj(own));
    }
  }
  return map;
}

void vtp_mapGraphIds(egp_SpatialGraph& graphA, const ebs_ObjectISet& symmetryMapA) {
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    int32 id = graphA.id(i);
    int32 entry = symmetryMapA.index(id);
    // Each node looks up its own old id, so two partners exchange ids rather than both ending on
    // one.
    if (entry != -1 && !symmetryMapA[entry].empty()) graphA.id(i, symmetryMapA.toInt32(id));
  }
}

void vtp_mirrorX(egp_SpatialGraph& graphA, int32 widthA, const ebs_ObjectISet& symmetryMapA) {
  vtp_mapGraphIds(graphA, symmetryMapA);
  float width = static_cast<float>(widthA);
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    ets_Float3DVec& position = graphA.position(i);
    // With width 100, x = 30 becomes 70, and a second mirror brings it back to 30.
    position.xE = width - position.xE;
  }
  ets_Float3DMat principal = graphA.principalMat();
  // Negating these four entries gives D M D for D = diag(-1, 1, 1); a11 keeps its sign because it
  // meets -1 twice.
  principal.a12E = -principal.a12E;
  principal.a13E = -principal.a13E;
  principal.a21E = -principal.a21E;
  principal.a31E = -principal.a31E;
  graphA.principalMat(principal);
}
