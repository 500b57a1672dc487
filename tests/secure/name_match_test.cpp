// The host-name rules of the certificate check.
#include <gtest/gtest.h>

#include "secure/certificate_check.h"

namespace {

// Checks the text helpers behind the certificate check without any connection: name matching
// through a table of pattern and host pairs, address and thumbprint parsing through direct calls.
// Bad input is reported by the return value, false or, for an address, an empty vector.
struct NameCase {
  const wchar_t* pattern;
  const wchar_t* host;
  bool matches;
};

// A star stands for exactly one whole, non-empty label: "*.example.com" takes "mail.example.com"
// but neither "a.b.example.com" nor ".example.com". "*.com" is refused although "example" would
// fit the star.
const NameCase kNameCases[] = {
    {L"mail.example.com", L"mail.example.com", true},
    {L"MAIL.example.COM", L"mail.EXAMPLE.com", true},
    {L"mail.example.com", L"mail.example.org", false},
    {L"*.example.com", L"mail.example.com", true},
    {L"*.example.com", L"example.com", false},
    {L"*.example.com", L"a.b.example.com", false},
    {L"*.example.com", L".example.com", false},
    {L"*.com", L"example.com", false},
    {L"m*.example.com", L"mail.example.com", false},
    {L"", L"mail.example.com", false},
    {L"mail.example.com", L"", false},
};

TEST(CertificateNames, DnsNamesMatchAsTheRulesSay) {
  for (size_t i = 0; i < std::size(kNameCases); ++i) {
    const NameCase& c = kNameCases[i];
    EXPECT_EQ(wfsecure::DnsNameMatches(c.pattern, c.host), c.matches) << "row " << i;
  }
}

TEST(CertificateNames, IpAddressesAreParsedInNetworkOrder) {
  EXPECT_EQ(wfsecure::ParseIpAddress(L"127.0.0.1"), (std::vector<unsigned char>{127, 0, 0, 1}));
  EXPECT_EQ(wfsecure::ParseIpAddress(L"::1").size(), 16u);
  // Brackets around an IPv6 address are accepted and add no bytes.
  EXPECT_EQ(wfsecure::ParseIpAddress(L"[::1]").size(), 16u);
  EXPECT_TRUE(wfsecure::ParseIpAddress(L"localhost").empty());
  EXPECT_TRUE(wfsecure::ParseIpAddress(L"127.0.0").empty());
  EXPECT_TRUE(wfsecure::ParseIpAddress(L"").empty());
}

TEST(Thumbprints, AreFortyHexDigitsWithOptionalSeparators) {
  std::vector<unsigned char> sha1;
  EXPECT_TRUE(wfsecure::ParseThumbprint(L"73127D03D8AB5F37A51286810B84D1C83556F680", sha1));
  EXPECT_EQ(sha1.size(), 20u);
  EXPECT_EQ(sha1[0], 0x73);
  EXPECT_TRUE(wfsecure::ParseThumbprint(L"73:12:7d:03:d8:ab:5f:37:a5:12:86:81:0b:84:d1:c8:35:56:f6:80", sha1));
  EXPECT_EQ(sha1[19], 0x80);
  // Empty text succeeds and must clear the 20 bytes left by the call before.
  EXPECT_TRUE(wfsecure::ParseThumbprint(L"", sha1));
  EXPECT_TRUE(sha1.empty());
  EXPECT_FALSE(wfsecure::ParseThumbprint(L"7312", sha1));
  // 39 digits, one short; the next text has the right length but a Z.
  EXPECT_FALSE(wfsecure::ParseThumbprint(L"73127D03D8AB5F37A51286810B84D1C83556F68", sha1));
  EXPECT_FALSE(wfsecure::ParseThumbprint(L"Z3127D03D8AB5F37A51286810B84D1C83556F680", sha1));
}

}  // namespace
