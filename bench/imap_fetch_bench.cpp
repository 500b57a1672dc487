// FETCH throughput against one server: envelopes of a whole mailbox and
// one big RFC822 literal, through the engine (ImapFetch, the FETCH parser,
// the fetch callback) and over a raw socket that only receives the same
// response. Prints "<peer> <what> <count> <seconds>" lines for
// bench/imap_fetch.sh, which prepares the mailbox.
//
//   imap_fetch_bench HOST PORT USER PASSWORD MAILBOX envelopes|literal N engine|raw
//
// envelopes: FETCH 1:* (UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS),
// count = FETCH responses received. literal: FETCH N RFC822, count =
// bytes of the literal, fetched WF_BENCH_LITERAL_FETCHES times (default 3)
// over one connection, as a client downloads one message after another:
// each fetch gets its own line, the first as "literal-first" (into fresh
// memory) when more follow, the others as "literal" (the engine receives
// each into the buffer of the message before). The raw peer receives
// literal bytes into 1 MB of scratch space; with WF_BENCH_RAW_INTO_LITERAL
// set, into one buffer of the literal's size kept over the fetches, as the
// engine must.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imap_bench_support.h"
#include "imap/envelope_record.h"
#include "imap/imap_client.h"

namespace {

using wfbench::Clock;
using wfbench::SecondsSince;

constexpr char kEnvelopeItems[] = "(UID ENVELOPE RFC822.SIZE INTERNALDATE FLAGS)";

// A raw session that receives a response whole: literals are counted and
// skipped, lines that start with "* " are counted as responses.
class RawSession {
 public:
  bool Open(const char* host, int port) { return socket_.Connect(host, port) && Receive("*") >= 0; }
  // Sends the command, receives up to its tagged line. Returns the number
  // of untagged lines, or -1; literal_bytes gets the literals' total.
  long Command(const std::string& tag, const std::string& text) {
    if (!socket_.Send(tag + " " + text + "\r\n")) return -1;
    return Receive(tag);
  }
  size_t literal_bytes = 0;

 private:
  long Receive(const std::string& tag) {
    long untagged = 0;
    literal_bytes = 0;
    size_t skip = 0;  // literal bytes still to pass over
    for (;;) {
      size_t at = 0;
      for (;;) {
        if (skip > 0) {
          const size_t take = std::min(skip, buffer_.size() - at);
          at += take;
          skip -= take;
          if (skip > 0) break;
        }
        const size_t end = buffer_.find("\r\n", at);
        if (end == std::string::npos) break;
        if (buffer_.compare(at, 2, "* ") == 0) ++untagged;
        if (buffer_.compare(at, tag.size(), tag) == 0 && buffer_[at + tag.size()] == ' ') {
          buffer_.erase(0, end + 2);
          return untagged;
        }
        if (end > at && buffer_[end - 1] == '}') {
          const size_t open = buffer_.rfind('{', end);
          if (open != std::string::npos && open >= at) {
            skip = std::strtoul(buffer_.c_str() + open + 1, nullptr, 10);
            literal_bytes += skip;
          }
        }
        at = end + 2;
      }
      buffer_.erase(0, at);
      // Literal bytes are only received: straight into scratch space, or
      // with WF_BENCH_RAW_INTO_LITERAL into one buffer of the literal's
      // size kept from fetch to fetch, where the engine must put them.
      if (skip > 0 && buffer_.empty() && IntoLiteral() && literal_.size() < skip) literal_.resize(skip);
      size_t filled = 0;
      while (skip > 0 && buffer_.empty()) {
        const size_t want = std::min(skip, scratch_.size());
        char* const into = IntoLiteral() ? literal_.data() + filled : scratch_.data();
        const int got = socket_.Receive(into, want);
        if (got <= 0) return -1;
        skip -= static_cast<size_t>(got);
        filled += static_cast<size_t>(got);
      }
      char chunk[65536];
      const int got = socket_.Receive(chunk, sizeof(chunk));
      if (got <= 0) return -1;
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  static bool IntoLiteral() {
    static const bool into = std::getenv("WF_BENCH_RAW_INTO_LITERAL") != nullptr;
    return into;
  }

  wfbench::RawSocket socket_;
  std::string buffer_;
  std::vector<char> scratch_ = std::vector<char>(size_t(1) << 20);
  std::vector<char> literal_;
};

// What an owner does with each envelope: reads the fields it copies.
struct Tally {
  long records = 0;
  size_t bytes = 0;
};

int CountEnvelope(uint32_t, EnvelopeRecord* record, uint32_t, intptr_t user) {
  Tally& tally = *reinterpret_cast<Tally*>(user);
  ++tally.records;
  tally.bytes += record->subject.length() + record->date.length() + record->internal_date.length();
  for (const AddressRecord* a = record->from.get(); a != nullptr; a = a->next.get()) {
    tally.bytes += a->mailbox_name.length() + a->host_name.length() + a->personal_name.length();
  }
  return 0;
}

// How many times the literal is fetched over one connection.
int LiteralFetches() {
  const char* text = std::getenv("WF_BENCH_LITERAL_FETCHES");
  const int fetches = text != nullptr ? std::atoi(text) : 3;
  return fetches > 0 ? fetches : 1;
}

void PrintFetch(const std::string& peer, const std::string& what, int fetch, int fetches, double count,
                double seconds) {
  const char* label = what == "literal" && fetch == 0 && fetches > 1 ? "literal-first" : what.c_str();
  std::printf("%s %s %.0f %.6f\n", peer.c_str(), label, count, seconds);
}

bool Run(const char* host, int port, const char* user, const char* password, const char* mailbox,
         const std::string& what, int number, const std::string& peer) {
  const std::string items = what == "envelopes" ? kEnvelopeItems : "RFC822";
  const std::string set = what == "envelopes" ? "1:*" : std::to_string(number);
  const int fetches = what == "literal" ? LiteralFetches() : 1;
  if (peer == "raw") {
    RawSession session;
    if (!session.Open(host, port)) return false;
    if (session.Command("a1", wfbench::LoginCommand(user, password)) < 0) return false;
    if (session.Command("a2", std::string("EXAMINE ") + wfbench::Quoted(mailbox)) < 0) return false;
    for (int fetch = 0; fetch < fetches; ++fetch) {
      const Clock::time_point start = Clock::now();
      const long untagged = session.Command("f" + std::to_string(fetch), "FETCH " + set + " " + items);
      const double seconds = SecondsSince(start);
      if (untagged < 0) return false;
      PrintFetch(peer, what, fetch, fetches,
                 what == "envelopes" ? static_cast<double>(untagged) : static_cast<double>(session.literal_bytes),
                 seconds);
    }
    session.Command("z", "LOGOUT");
    return true;
  }
  wfbench::EngineClient engine;
  if (!engine.created()) return false;
  const ImapHandle client = engine.get();
  Tally tally;
  ImapSetFetchCallback(client, &CountEnvelope, reinterpret_cast<intptr_t>(&tally));
  ImapSetTimeout(client, 120);
  bool ok = engine.ConnectAndLogIn(host, port, user, password) && ImapExamine(client, mailbox) == 0;
  for (int fetch = 0; ok && fetch < fetches; ++fetch) {
    EnvelopeRecord* record = nullptr;
    tally = Tally();
    const Clock::time_point start = Clock::now();
    const uint32_t fetched = ImapFetch(client, set.c_str(), items.c_str(), &record, 0);
    const double seconds = SecondsSince(start);
    ok = fetched == 0;
    if (!ok) {
      const char* error = ImapGetLastErrorText(client);
      std::fprintf(stderr, "engine: ImapFetch gave %u (%s)\n", static_cast<unsigned>(fetched), error ? error : "");
      break;
    }
    PrintFetch(peer, what, fetch, fetches,
               what == "envelopes" ? static_cast<double>(tally.records)
                                   : (record != nullptr ? static_cast<double>(record->message.length()) : 0),
               seconds);
  }
  if (engine.created()) ImapLogout(client);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (!wfbench::EnoughArguments(argc, argv, 9, "HOST PORT USER PASSWORD MAILBOX envelopes|literal N engine|raw")) {
    return 2;
  }
  const wfbench::SocketLibrary sockets;
  return Run(argv[1], std::atoi(argv[2]), argv[3], argv[4], argv[5], argv[6], std::atoi(argv[7]), argv[8]) ? 0 : 1;
}
