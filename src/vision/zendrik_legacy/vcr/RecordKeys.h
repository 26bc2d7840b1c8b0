// The keys of one record of the clustering module, written so that the
// values of the record line up: "key =" and the blanks up to one more than
// the longest key needs.
#ifndef VISION_ZENDRIK_LEGACY_VCR_RECORD_KEYS_H_
#define VISION_ZENDRIK_LEGACY_VCR_RECORD_KEYS_H_

#include <initializer_list>
#include <string>
#include <vector>

#include "vision/zendrik_legacy/ert/Types.h"

class vcr_KeyList {
 public:
  vcr_KeyList(std::initializer_list<const char*> keysA) {
    size_t longest = 0;
    for (const char* key : keysA) {
      if (std::string(key).size() > longest) longest = std::string(key).size();
    }
    for (const char* key : keysA) {
      std::string text(key);
      text += " =";
      text.append(longest + 3 - text.size(), ' ');
      textsE.push_back(text);
    }
  }

  // The padded text of key iA ("key =" and blanks).
  const char* text(int32 iA) const { return textsE[static_cast<size_t>(iA)].c_str(); }

 private:
  std::vector<std::string> textsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCR_RECORD_KEYS_H_
