// The TLS channel under the engine: its table installed in an engine
// client exactly as the component installs it, against the fixture's TLS
// listeners and against scripted servers that misbehave.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "imap/envelope_record.h"
#include "imap/imap_client.h"
#include "secure/channel_table.h"
#include "secure/certificate_check.h"
#include "secure/tls_channel.h"
#include "support/dovecot_env.h"
#include "support/fake_imap_server.h"
#include "tls_env.h"

namespace {

using wfsecure::TlsChannel;

// An engine client whose connection goes through a channel of its own.
class SecureClient {
 public:
  SecureClient() {
    ImapClientConfig config{};
    client_ = ImapCreateClient(&config);
    table_ = wfsecure::MakeChannelTable(&channel_);
    const intptr_t values[2] = {1, 0};
    ImapSetSecureChannel(client_, &table_, values);
    ImapSetTimeout(client_, 10);
  }
  ~SecureClient() { ImapDestroyClient(client_); }
  SecureClient(const SecureClient&) = delete;
  SecureClient& operator=(const SecureClient&) = delete;

  TlsChannel& channel() { return channel_; }
  ImapHandle get() { return client_; }
  uint32_t Connect(const std::string& host, int port) { return ImapConnect(client_, host.c_str(), port); }

 private:
  // The channel outlives the client, which calls entry 14 at its end.
  TlsChannel channel_;
  SecureChannelTable table_{};
  ImapHandle client_ = nullptr;
};

std::vector<unsigned char> Thumbprint(const std::string& hex) {
  std::vector<unsigned char> sha1;
  EXPECT_TRUE(wfsecure::ParseThumbprint(std::wstring(hex.begin(), hex.end()).c_str(), sha1));
  return sha1;
}

struct CertificateCase {
  const char* name;
  wftest::TlsListener wftest::TlsEnv::*listener;
  const char* host;         // null: the listener's address
  const wchar_t* server_name;  // the name to check, empty: the host
  bool pin_self_signed;
  HRESULT trusted;    // with the test CA trusted
  HRESULT untrusted;  // without
};

const CertificateCase kCertificateCases[] = {
    {"good", &wftest::TlsEnv::good, nullptr, L"", false, S_OK, CERT_E_UNTRUSTEDROOT},
    {"good by host name", &wftest::TlsEnv::good, "localhost", L"", false, S_OK, CERT_E_UNTRUSTEDROOT},
    {"good, checked for localhost", &wftest::TlsEnv::good, nullptr, L"localhost", false, S_OK, CERT_E_UNTRUSTEDROOT},
    {"good, checked for another name", &wftest::TlsEnv::good, nullptr, L"other.invalid", false, CERT_E_CN_NO_MATCH,
     CERT_E_UNTRUSTEDROOT},
    {"good, checked for another address", &wftest::TlsEnv::good, nullptr, L"127.0.0.9", false, CERT_E_CN_NO_MATCH,
     CERT_E_UNTRUSTEDROOT},
    {"expired", &wftest::TlsEnv::expired, nullptr, L"", false, CERT_E_EXPIRED, CERT_E_UNTRUSTEDROOT},
    {"wrong name", &wftest::TlsEnv::wrong_name, nullptr, L"", false, CERT_E_CN_NO_MATCH, CERT_E_UNTRUSTEDROOT},
    {"self-signed", &wftest::TlsEnv::self_signed, nullptr, L"", false, CERT_E_UNTRUSTEDROOT, CERT_E_UNTRUSTEDROOT},
    {"self-signed, pinned", &wftest::TlsEnv::self_signed, nullptr, L"", true, S_OK, S_OK},
    {"good, another certificate pinned", &wftest::TlsEnv::good, nullptr, L"", true, S_OK, CERT_E_UNTRUSTEDROOT},
    {"leaf only, of an unknown CA", &wftest::TlsEnv::leaf_only, nullptr, L"", false, CERT_E_CHAINING,
     CERT_E_CHAINING},
};

TEST(SecureChannelCertificates, EachListenerGivesItsTrustCode) {
  WF_REQUIRE_TLS_DOVECOT(env);
  for (size_t i = 0; i < std::size(kCertificateCases); ++i) {
    const CertificateCase& c = kCertificateCases[i];
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << c.name);
    const wftest::TlsListener& listener = env.*c.listener;
    SecureClient client;
    client.channel().SetServerName(c.server_name);
    if (c.pin_self_signed) client.channel().SetPinnedThumbprint(Thumbprint(env.self_signed_sha1));
    const HRESULT expected = wftest::g_test_ca_trusted ? c.trusted : c.untrusted;
    const uint32_t result = client.Connect(c.host != nullptr ? c.host : listener.host, listener.port);
    if (expected == S_OK) {
      ASSERT_EQ(result, 0u) << ImapGetLastErrorText(client.get()) << " / 0x" << std::hex
                            << ImapGetSecureError(client.get());
      EXPECT_EQ(ImapGetSecureError(client.get()), 0u);
      EXPECT_EQ(ImapNoop(client.get()), 0u);
      const wfsecure::ConnectionFacts facts = client.channel().Facts();
      EXPECT_EQ(facts.protocol, L"TLS 1.2");
      EXPECT_FALSE(facts.cipher.empty());
      EXPECT_NE(facts.subject.find(L"Wrenfold Test"), std::wstring::npos);
    } else {
      EXPECT_EQ(result, static_cast<uint32_t>(TlsChannel::kChannelFailed));
      EXPECT_EQ(static_cast<HRESULT>(ImapGetSecureError(client.get())), expected)
          << "0x" << std::hex << ImapGetSecureError(client.get());
      EXPECT_EQ(std::string(ImapGetLastErrorText(client.get())),
                std::to_string(static_cast<int>(expected)) + " SSL Error See SSLError Object.");
      EXPECT_FALSE(ImapIsConnected(client.get()));
    }
  }
}

// Login, a listing, and a 5 MB message that goes up and comes back whole.
TEST(SecureChannelSession, CarriesAWholeSessionAndAFiveMegabyteMessage) {
  WF_REQUIRE_TLS_DOVECOT(env);
  WF_REQUIRE_DOVECOT(plain);
  if (!wftest::g_test_ca_trusted) GTEST_SKIP() << "needs the test CA trusted";
  SecureClient client;
  ASSERT_EQ(client.Connect(env.good.host, env.good.port), 0u) << ImapGetLastErrorText(client.get());
  ASSERT_EQ(ImapLogin(client.get(), plain.user2.c_str(), plain.password2.c_str()), 0u);
  const MailboxFields* const* names = nullptr;
  ASSERT_EQ(ImapListMailboxes(client.get(), "\"\"", "\"*\"", &names), 0u);
  ASSERT_NE(names, nullptr);

  // Lines of every length, so that line ends fall anywhere in the records.
  std::string message = "From: a@example.com\r\nTo: b@example.com\r\nSubject: TLS 5 MB\r\n\r\n";
  for (unsigned n = 0; message.size() < 5 * 1024 * 1024; ++n) {
    message.append(n % 997, static_cast<char>('A' + n % 26));
    message += "\r\n";
  }
  const std::string box = "TLS Box " + std::to_string(GetTickCount());
  ASSERT_EQ(ImapCreateMailbox(client.get(), box.c_str()), 0u);
  ASSERT_EQ(ImapAppend(client.get(), box.c_str(), nullptr, nullptr, message.c_str()), 0u)
      << ImapGetLastErrorText(client.get());
  ASSERT_EQ(ImapSelect(client.get(), box.c_str()), 0u);
  EnvelopeRecord* record = nullptr;
  ASSERT_EQ(ImapFetch(client.get(), "1", "RFC822", &record, 0), 0u) << ImapGetLastErrorText(client.get());
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->message.length(), message.size());
  EXPECT_TRUE(std::string(record->message.get(), record->message.length()) == message) << "the bytes differ";
  ASSERT_EQ(ImapClose(client.get()), 0u);
  EXPECT_EQ(ImapDeleteMailbox(client.get(), box.c_str()), 0u);
  EXPECT_EQ(ImapLogout(client.get()), 0u);
}

TEST(SecureChannelSession, APlainTextServerFailsCleanly) {
  WF_REQUIRE_DOVECOT(plain);
  SecureClient client;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Connect(plain.host, plain.port), static_cast<uint32_t>(TlsChannel::kChannelFailed));
  EXPECT_NE(ImapGetSecureError(client.get()), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(ImapIsConnected(client.get()));
}

// A scripted server that takes the client's hello and answers with what
// a server must not send.
struct HostileCase {
  const char* name;
  std::string reply;  // after the hello arrived
  bool close_after;   // else the server holds the connection silently
};

const HostileCase kHostileCases[] = {
    {"closes mid-handshake", "", true},
    {"garbage instead of a handshake", "HTTP/1.1 400 Bad Request\r\n\r\n", true},
    {"a record longer than TLS allows", std::string("\x16\x03\x03\xff\xff", 5) + std::string(100, 'x'), false},
    {"a truncated record, then a close", std::string("\x16\x03\x03\x01\x00", 5) + std::string(20, 'x'), true},
    {"a truncated record, then silence", std::string("\x16\x03\x03\x01\x00", 5) + std::string(20, 'x'), false},
    {"silence", "", false},
};

TEST(SecureChannelHostile, FailsWithACleanCodeWithinTheTimeOut) {
  for (size_t i = 0; i < std::size(kHostileCases); ++i) {
    const HostileCase& c = kHostileCases[i];
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << c.name);
    wftest::FakeImapServer server;
    server.Pause(200);
    if (!c.reply.empty()) server.Send(c.reply);
    if (c.close_after) {
      server.Close();
    } else {
      server.HoldSilent(8000);
    }
    ASSERT_TRUE(server.Start()) << server.error();
    SecureClient client;
    ImapSetTimeout(client.get(), 2);
    const auto start = std::chrono::steady_clock::now();
    const uint32_t result = client.Connect("127.0.0.1", server.port());
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(result, 0u);
    EXPECT_TRUE(result == static_cast<uint32_t>(TlsChannel::kChannelFailed) || result == 10060u) << result;
    EXPECT_LT(took, std::chrono::milliseconds(4000));
    EXPECT_FALSE(ImapIsConnected(client.get()));
    server.Stop();
  }
}

// After a good handshake and greeting, the scripted TLS server
// (hostile_tls_server.py) breaks the stream; a command then fails with a
// clean code within the time-out, and the connection is gone. Its last
// case ends with close_notify: the orderly end.
TEST(SecureChannelHostileTls, ABrokenStreamEndsTheConnectionCleanly) {
  const char* port_text = std::getenv("WF_HOSTILE_TLS_PORT");
  // Only the run through hostile_tls_server.py has one (ctest's
  // secure.hostile_tls, which fails itself when it cannot start it).
  if (port_text == nullptr) GTEST_SKIP() << "no scripted TLS server";
  if (!wftest::g_test_ca_trusted) GTEST_SKIP() << "needs the test CA trusted";
  // Whether the connection is gone after the command: a record cut short
  // by silence may still be completed, so only the command's time-out
  // ends that wait.
  struct Case {
    const char* name;
    bool ends;
  };
  const Case kCases[] = {
      {"oversized", true}, {"truncated", true}, {"truncated-silent", false}, {"bad-record", true},
      {"close-notify", true}};
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << kCases[i].name);
    SecureClient client;
    ImapSetTimeout(client.get(), 2);
    ASSERT_EQ(client.Connect("127.0.0.1", std::atoi(port_text)), 0u) << ImapGetLastErrorText(client.get());
    const auto start = std::chrono::steady_clock::now();
    const uint32_t result = ImapNoop(client.get());
    EXPECT_NE(result, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
    if (kCases[i].ends) {
      EXPECT_FALSE(ImapIsConnected(client.get()));
      // Nothing more to read: no hang, no data.
      char buffer[16];
      EXPECT_LT(client.channel().Receive(buffer, 8), 1);
    } else {
      EXPECT_EQ(result, 10060u);
    }
  }
}

}  // namespace
