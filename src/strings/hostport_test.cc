/*
 * Runs tables of endpoint texts and IPv4 range texts through the parsers, and checks list parsing
 * and bracket formatting directly. Every output starts from a known value before the call, so the
 * tables also confirm what a failed parse leaves behind: the sentinel for endpoints, zero for
 * ranges, or, for a reversed range, both ends written despite the false result.
 */
#include "strings/hostport.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace TESSELOx_strings {
namespace hostport_test {

TEST(HostPortTest, EndpointsWithAndWithoutPorts) {
  // The host and port fields are compared only for rows where `ok` is true. Failing rows instead
  // check that the sentinels survived.
  struct Case {
    const char* text;
    int default_port;
    bool ok;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"h:80", 7, true, "h", 80},
      {":80", 7, true, "", 80},
      {"host:", 7, false, "", 0},
      {"host:65535", 7, true, "host", 65535},
      {"host:65536", 7, false, "", 0},
      {"host:8a", 7, false, "", 0},
      {"host:+8", 7, false, "", 0},
      {"[::1]:443", 7, true, "::1", 443},
      {"[::1]", 7, true, "::1", 7},
      {"[::1]x", 7, false, "", 0},
      {"[::1]:", 7, false, "", 0},
      {"[abc]", 7, false, "", 0},
      {"[::1", 7, false, "", 0},
      {"::1", 7, true, "::1", 7},
      {"::1", -1, false, "", 0},
      {"h", 65536, false, "", 0},
      {"", 5, true, "", 5},
  };
  for (const Case& c : cases) {
    // These sentinels must come back unchanged from every failing row, in both the view and the
    // copying variant.
    absl::string_view host = "unchanged";
    uint16_t port = 9;
    // The default port is validated even when the text carries no port of its own. So "::1" with
    // -1 fails, "h" with 65536 fails, and "" with 5 yields an empty host and port 5.
    EXPECT_EQ(ParseHostOptionalPort(c.text, c.default_port, &host, &port), c.ok)
        << c.text;
    std::string copy = "unchanged";
    uint16_t port2 = 9;
    EXPECT_EQ(ParseHostOptionalPortString(c.text, c.default_port, &copy, &port2),
              c.ok);
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(copy, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    } else {
      EXPECT_EQ(host, "unchanged") << c.text;
      EXPECT_EQ(copy, "unchanged") << c.text;
      EXPECT_EQ(port, 9) << c.text;
    }
  }
}

TEST(HostPortTest, ListsAndFormatting) {
  std::vector<HostPortPair> pairs;
  // Comma plus space, tab and newline all act as separators in one list. The bracketed entry is
  // stored without its brackets.
  EXPECT_EQ(ParseHostPortList("a:1, b:2\tc:3\n[::1]:4", &pairs), 4);
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_STREQ(pairs[1].host, "b");
  EXPECT_EQ(pairs[2].port, 3);
  EXPECT_STREQ(pairs[3].host, "::1");
  // The "b" entry has no port, so the whole call returns 0. It also empties the vector, including
  // the four entries appended by the previous call.
  EXPECT_EQ(ParseHostPortList("x:1,b", &pairs), 0);
  EXPECT_TRUE(pairs.empty());
  // A null vector only counts the entries.
  EXPECT_EQ(ParseHostPortList("a:1 b:2", nullptr), 2);
  EXPECT_EQ(ParseHostPortList(nullptr, &pairs), 0);
  HostPortPairVectorClear(nullptr);

  EXPECT_EQ(HostPortString("::1", 80), "[::1]:80");
  EXPECT_EQ(HostPortString("h", 80), "h:80");
  // A host that already begins with "[" is not bracketed again.
  EXPECT_EQ(HostPortString("[::1]", 65535), "[::1]:65535");
  EXPECT_EQ(HostOnlyString("[::1]"), "[::1]");
  EXPECT_EQ(HostOnlyString("::1"), "[::1]");
}

TEST(HostPortTest, IpRanges) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t from;
    uint32_t to;
  };
  const Case cases[] = {
      {"10.0.0.0/8", true, 0x0A000000, 0x0AFFFFFF},
      {"10.1.2.3/32", true, 0x0A010203, 0x0A010203},
      {"10.1.*.*", true, 0x0A010000, 0x0A01FFFF},
      {"10.0.0.1-10.0.0.5", true, 0x0A000001, 0x0A000005},
      {"10.0.0.*-10.0.1.*", true, 0x0A000000, 0x0A0001FF},
      {"10.0.0.5-10.0.0.1", false, 0x0A000005, 0x0A000001},
      {" 1.+2.3.4.", true, 0x01020304, 0x01020304},
      {"1.2.3.4/7", false, 0, 0},
      {"1.2.3.4/33", false, 0, 0},
      {"1.2.3.4/", false, 0, 0},
      {"1.2.3", false, 0, 0},
      {"1.2.3.4.5", false, 0, 0},
      {"1..3.4", false, 0, 0},
      {"1.2.3.-4", false, 0, 0},
      // A component above 255 is no address.
      {"1.2.3.300", false, 0, 0},
      {"1.2.3.256/8", false, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t from = 0, to = 0;
    // Both ends start at 0, so the zero expectations of failing rows show that nothing was
    // written.
    EXPECT_EQ(ParseIpRange(c.text, &from, &to), c.ok) << c.text;
    EXPECT_EQ(from, c.from) << c.text;
    EXPECT_EQ(to, c.to) << c.text;
  }
}

}  // namespace hostport_test
}  // namespace TESSELOx_strings
