/*
 * Parses and formats host:port text and IPv4 ranges. ParseHostOptionalPort splits bracketed or
 * plain text into a host view and a port. The string and list forms build on it, and the list form
 * owns malloc'd host copies that HostPortPairVectorClear frees. ParseIpQuarduple packs four
 * components into one value, which ParseIpRange reads as a dash range, a prefix length or a
 * wildcard address.
 */
#include "strings/hostport.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "strings/util.h"

namespace TESSELOx_strings {

namespace {

// Decimal digits only, below 65536.
bool ParsePort(absl::string_view text, uint16_t* port) {
  if (text.empty()) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // The check runs after each digit, so a long digit string cannot overflow; leading zeros are
    // accepted.
    if (value >= 65536) return false;
  }
  *port = static_cast<uint16_t>(value);
  return true;
}

bool NeedsBrackets(absl::string_view host) {
  return host.find(':') != absl::string_view::npos &&
         (host.empty() || host[0] != '[');
}

}  // namespace

bool ParseHostOptionalPort(absl::string_view text, int default_port,
                           absl::string_view* host, uint16_t* port) {
  absl::string_view host_text;
  absl::string_view port_text;
  bool has_port = false;
  if (!text.empty() && text[0] == '[') {
    // The last "]" closes the host. After it, only nothing, or ":" plus at least one more byte,
    // may follow. The host inside the brackets must contain a colon, so "[abc]" is refused.
    const size_t close = text.rfind(']');
    if (close == absl::string_view::npos) return false;
    const absl::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':' || rest.size() < 2) return false;
      port_text = rest.substr(1);
      has_port = true;
    }
    host_text = text.substr(1, close - 1);
    if (host_text.find(':') == absl::string_view::npos) return false;
  } else {
    // Exactly one colon splits host from port. With no colon, or with two or more as in a bare
    // IPv6 address, the whole text is the host and there is no port.
    const size_t colon = text.find(':');
    if (colon == absl::string_view::npos ||
        text.find(':', colon + 1) != absl::string_view::npos) {
      host_text = text;
    } else {
      host_text = text.substr(0, colon);
      port_text = text.substr(colon + 1);
      if (port_text.empty()) return false;
      has_port = true;
    }
  }
  // Outputs are written only after every check has passed, and *host points into text.
  uint16_t value = 0;
  if (has_port) {
    if (!ParsePort(port_text, &value)) return false;
  } else {
    // A default outside 0..65535, such as -1, makes the port mandatory.
    if (default_port < 0 || default_port > 65535) return false;
    value = static_cast<uint16_t>(default_port);
  }
  *host = host_text;
  *port = value;
  return true;
}

bool ParseHostOptionalPortString(absl::string_view text, int default_port,
                                 std::string* host, uint16_t* port) {
  absl::string_view view;
  if (!ParseHostOptionalPort(text, default_port, &view, port)) return false;
  host->assign(view.data(), view.size());
  return true;
}

int ParseHostPortList(const char* text, std::vector<HostPortPair>* pairs) {
  if (text == nullptr) return 0;
  // strtok_r writes NULs into its input, so tokens are cut from a copy. The delimiters are space,
  // tab, newline and comma.
  const std::unique_ptr<char[]> copy(strdup_with_new(text));
  int count = 0;
  char* saved = nullptr;
  for (char* token = strtok_r(copy.get(), " \t\n,", &saved); token != nullptr;
       token = strtok_r(nullptr, " \t\n,", &saved)) {
    std::string host;
    uint16_t port = 0;
    // With a default of -1, every token must carry its own port. One bad token clears all of
    // *pairs, including entries present before the call, and the function returns 0.
    if (!ParseHostOptionalPortString(token, -1, &host, &port)) {
      HostPortPairVectorClear(pairs);
      return 0;
    }
    // Tokens are counted even when pairs is null. Each stored host is a malloc'd copy that
    // HostPortPairVectorClear frees.
    ++count;
    if (pairs != nullptr) {
      char* owned = static_cast<char*>(std::malloc(host.size() + 1));
      std::memcpy(owned, host.c_str(), host.size() + 1);
      pairs->push_back(HostPortPair{owned, port});
    }
  }
  return count;
}

void HostPortPairVectorClear(std::vector<HostPortPair>* pairs) {
  if (pairs == nullptr) return;
  for (HostPortPair& pair : *pairs) std::free(pair.host);
  pairs->clear();
}

std::string HostOnlyString(absl::string_view host) {
  // Already bracketed text is left as it is. Through HostPortString, "::1" with port 80 becomes
  // "[::1]:80".
  if (NeedsBrackets(host)) return absl::StrCat("[", host, "]");
  return std::string(host);
}

std::string HostPortString(absl::string_view host, uint16_t port) {
  return absl::StrCat(HostOnlyString(host), ":", port);
}

bool ParseIpQuarduple(absl::string_view text, uint32_t wildcard_value,
                      uint32_t* address) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const size_t dot = text.find('.');
    const absl::string_view component = text.substr(0, dot);
    if (i < 3 && dot == absl::string_view::npos) return false;
    if (component.empty()) return false;
    uint32_t part;
    // A "*" takes wildcard_value, of which only the low byte is kept.
    if (component == "*") {
      part = wildcard_value;
    } else {
      int64_t number;
      if (!absl::SimpleAtoi(component, &number) || number < 0 || number > 255) {
        return false;
      }
      part = static_cast<uint32_t>(number);
    }
    value = (value << 8) | (part & 0xFF);
    // The fourth component may be followed by one trailing dot, as in "1.2.3.4.", but by nothing
    // else.
    if (i < 3) {
      text.remove_prefix(dot + 1);
    } else if (dot != absl::string_view::npos && dot + 1 != text.size()) {
      return false;
    }
  }
  *address = value;
  return true;
}

bool ParseIpRange(absl::string_view text, uint32_t* from, uint32_t* to) {
  const size_t dash = text.find('-');
  if (dash != absl::string_view::npos) {
    // A wildcard means 0 on the low side and 255 on the high side. *from may already be written
    // when the upper part fails.
    if (!ParseIpQuarduple(text.substr(0, dash), 0, from) ||
        !ParseIpQuarduple(text.substr(dash + 1), 255, to)) {
      return false;
    }
    return *to >= *from;
  }
  const size_t slash = text.find('/');
  if (slash != absl::string_view::npos) {
    uint32_t address;
    if (!ParseIpQuarduple(text.substr(0, slash), 0, &address)) return false;
    const absl::string_view length_text = text.substr(slash + 1);
    if (length_text.empty()) return false;
    int bits = 0;
    for (char c : length_text) {
      if (c < '0' || c > '9') return false;
      bits = bits * 10 + (c - '0');
      // The value is clamped so a long digit string cannot overflow; anything above 32 fails
      // anyway.
      if (bits >= 255) bits = 255;
    }
    if (bits < 8 || bits > 32) return false;
    const uint32_t mask =
        bits == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> static_cast<unsigned>(bits));
    *from = address & mask;
    *to = address | ~mask;
    return true;
  }
  uint32_t low, high;
  if (!ParseIpQuarduple(text, 0, &low) || !ParseIpQuarduple(text, 255, &high)) {
    return false;
  }
  *from = low;
  *to = high;
  return true;
}

}  // namespace TESSELOx_strings
