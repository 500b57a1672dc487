// APPEND latency: a small message (about 2 KB: encoded words, several
// recipients, a short text part and a small attachment) appended COUNT
// times through the engine into a mailbox of its own, which is deleted
// afterwards. Prints "engine <count> APPENDs <microseconds per APPEND> us".
// The cost it shows is the one of the message's writes: one send for the
// text and its closing CRLF, and no Nagle delay behind the invitation.
//
//   imap_append_bench HOST PORT USER PASSWORD [COUNT]
//
// A CMake target of -DWF_BENCH=ON (bench/CMakeLists.txt), natively and for
// Windows; bench/imap_append.sh builds and runs it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imap_bench_support.h"
#include "imap/imap_client.h"

namespace {

using wfbench::Clock;
using wfbench::SecondsSince;

constexpr int kWarmUp = 10;

std::string SmallMessage() {
  std::string text =
      "From: =?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <juergen@example.org>\r\n"
      "To: Ann Example <ann@example.org>, \"Bob, the builder\" <bob@example.net>,\r\n"
      " =?ISO-8859-1?Q?Ren=E9e?= <renee@example.com>\r\n"
      "Cc: team@example.org\r\n"
      "Subject: =?UTF-8?B?UXVhcnRhbHNiZXJpY2h0IOKAkyBFbnR3dXJm?=\r\n"
      "Date: Thu, 24 Dec 2026 10:00:00 +0100\r\n"
      "Message-ID: <append-bench@example.org>\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
      "\r\n"
      "--b1\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n"
      "\r\n"
      "Hallo zusammen,=0D=0Aanbei der Entwurf. Gr=C3=BC=C3=9Fe, J=C3=BCrgen\r\n"
      "--b1\r\n"
      "Content-Type: text/csv; name=\"report.csv\"\r\n"
      "Content-Disposition: attachment; filename=\"report.csv\"\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "\r\n";
  for (int i = 0; i < 16; ++i) text += "UmVnaW9uLFF1YXJ0YWwsVW1zYXR6DQpOb3JkLFExLDEyMzQ1DQpTw7xkLFExLDIzNDU2DQo=\r\n";
  text += "--b1--\r\n";
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (!wfbench::EnoughArguments(argc, argv, 5, "HOST PORT USER PASSWORD [COUNT]")) return 2;
  const wfbench::SocketLibrary sockets;
  const int count = argc > 5 ? std::atoi(argv[5]) : 300;
  wfbench::EngineClient engine;
  if (!engine.created() || !engine.ConnectAndLogIn(argv[1], std::atoi(argv[2]), argv[3], argv[4])) {
    std::printf("engine: cannot connect and log in\n");
    return 1;
  }
  const ImapHandle client = engine.get();
  const std::string mailbox = "BenchAppend" + std::to_string(static_cast<long>(Clock::now().time_since_epoch().count() % 1000000));
  const std::string message = SmallMessage();
  bool failed = ImapCreateMailbox(client, mailbox.c_str()) != 0;
  for (int i = 0; i < kWarmUp && !failed; ++i) failed = ImapAppend(client, mailbox.c_str(), nullptr, nullptr, message.c_str()) != 0;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count && !failed; ++i) failed = ImapAppend(client, mailbox.c_str(), nullptr, nullptr, message.c_str()) != 0;
  const double seconds = SecondsSince(start);
  ImapDeleteMailbox(client, mailbox.c_str());
  ImapLogout(client);
  std::printf("engine %d APPENDs %.1f us\n", count, failed ? -1.0 : seconds * 1e6 / count);
  return failed ? 1 : 0;
}
