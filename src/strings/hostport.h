// Network endpoint texts: a host with an optional port ("h:80", "[::1]:443",
// a bare IPv6 literal), lists of host and port pairs, and IPv4 address ranges
// written as a pair ("10.0.0.1-10.0.0.9"), a prefix length ("10.0.0.0/8") or
// with wildcards ("10.1.*.*"). No name is resolved: these are text operations
// only. Malformed text gives false (or 0) and leaves the outputs as they were,
// unless a function says otherwise.
#ifndef STRINGS_HOSTPORT_H_
#define STRINGS_HOSTPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace TESSELOx_strings {

// One entry of a host and port list. `host` is allocated with malloc and
// freed by HostPortPairVectorClear.
struct HostPortPair {
  char* host;
  uint16_t port;
};

// Splits `text` into a host and a port. A bracketed host must hold a ":"
// (an IPv6 literal); unbracketed text with two or more ":" is a bare IPv6
// literal. A port is one or more decimal digits below 65536; without one,
// `default_port` applies, which must lie in 0..65535. On success `*host`
// views into `text`; on failure neither output changes.
bool ParseHostOptionalPort(absl::string_view text, int default_port,
                           absl::string_view* host, uint16_t* port);
// As above with a copied host.
bool ParseHostOptionalPortString(absl::string_view text, int default_port,
                                 std::string* host, uint16_t* port);

// Parses a list of "host:port" entries separated by spaces, tabs, newlines
// or commas (every entry needs its port). Returns the number of entries, or
// 0 when `text` is null or any entry is malformed; then `pairs` is cleared.
// `pairs` may be null (counting only); entries are appended to it.
int ParseHostPortList(const char* text, std::vector<HostPortPair>* pairs);

// Frees every host and empties the vector; a null pointer does nothing.
void HostPortPairVectorClear(std::vector<HostPortPair>* pairs);

// `host` in brackets when it holds a ":" and does not begin with "[".
std::string HostOnlyString(absl::string_view host);
// "host:port", with the host in brackets as HostOnlyString puts it.
std::string HostPortString(absl::string_view host, uint16_t port);

// Reads an IPv4 range into `*from` and `*to` (host order): "a-b", where "*"
// components of a read as 0 and of b as 255 and the range must not be
// reversed (both ends are stored even then); "a/n" with a prefix length n
// of 8 to 32; or a single address, whose "*" components span 0 to 255.
// Components above 255 are refused.
bool ParseIpRange(absl::string_view text, uint32_t* from, uint32_t* to);

// Reads a dotted IPv4 address of four components, each a decimal number of
// 0 to 255 (surrounding white space and a "+" allowed) or "*", which stands
// for `wildcard_value`. One "." may follow the fourth component.
bool ParseIpQuarduple(absl::string_view text, uint32_t wildcard_value,
                      uint32_t* address);

}  // namespace TESSELOx_strings

#endif  // STRINGS_HOSTPORT_H_
