#include "vision/zendrik_legacy/vlf/IdMap.h"

#include <string>

namespace {

constexpr char kPlaceholder[] = "####";

// Every occurrence of fromA replaced by toA, scanning left to right and
// continuing after the inserted text.
void replaceAll(std::string& textA, const char* fromA, const char* toA) {
  std::string from(fromA);
  std::string to(toA);
  for (size_t at = textA.find(from); at != std::string::npos; at = textA.find(from, at)) {
    textA.replace(at, from.size(), to);
    at += to.size();
  }
}

ebs_String swappedSides(const ebs_String& nameA) {
  std::string name(nameA.cStr());
  replaceAll(name, "Left", kPlaceholder);
  replaceAll(name, "Right", "Left");
  replaceAll(name, kPlaceholder, "Right");
  return ebs_String(name.c_str());
}

}  // namespace

ebs_IntArr vlf_leftRightIdMap(const ebs_IntAssoc& assocA) {
  const char* function = "ebs_IntArr vlf_leftRightIdMap( const ebs_IntAssoc& assocA )";
  ebs_IntArr result;
  for (int32 i = 0; i < assocA.size(); ++i) {
    const ebs_String& name = assocA.string(i);
    if (!name.contains("Left")) continue;
    if (name.contains(kPlaceholder)) {
      throw ert_Error("%s:\npartial string '####' is used as indentifier in node registry",
                      function);
    }
    int32 id = assocA.key(i);
    int32 mirror = 0;
    if (!assocA.contains(swappedSides(name), mirror)) continue;
    if (!result.contains(id)) {
      result.add(id);
      result.add(mirror);
    } else if (!result.contains(mirror)) {
      throw ert_Error("%s:\nid mismatch (%i, %i)", function, id, mirror);
    }
  }
  return result;
}

int32 vlf_mirrorId(const ebs_IntAssoc& assocA, int32 idA) {
  ebs_String name;
  if (!assocA.contains(idA, name)) return idA;
  if (!name.contains("Left") && !name.contains("Right")) return idA;
  if (name.contains(kPlaceholder)) {
    throw ert_Error("%s:\npartial string '####' is used as identifier in node registry",
                    "int32 vlf_mirrorId( const ebs_IntAssoc& assocA, int32 idA )");
  }
  int32 mirror = idA;
  assocA.contains(swappedSides(name), mirror);
  return mirror;
}
