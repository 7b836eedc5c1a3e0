// ossim: a monitor-protocol server simulator on a loopback port. It plays a scenario to
// every monitor client that connects; see scenario.h for the scenario format.
#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "env.h"
#include "net_server.h"
#include "protocol_switch.h"
#include "scenario.h"
#include "server_session.h"
#include "std_output.h"

namespace {

// Runs a single-threaded event loop that accepts monitor clients on a loopback port and drives one
// ConnectionSession per connection from the parsed scenario. Each round, Simulator::Run waits on
// the listening socket and every connection. It feeds arrived bytes to each session and ticks it
// so timed output becomes due. It then moves the session's output pieces into the connection's
// outbox and flushes as much as the socket takes. A connection is dropped when the client goes, a
// send fails, or its session is closing and the outbox has drained; with --once the first drop
// ends the program. main parses the options and the scenario before listening, then prints the
// chosen port.
const int kMaxConnections = 32;
// Longest wait of one round, so the stop flag is checked again at least this often even when no
// session has anything due.
const int kIdleTickMs = 1000;
// Size of the stack buffer Receive reads into; larger arrivals are fed to the session in several
// chunks.
const size_t kReadChunk = 4096;

struct Options {
  int port = 7070;
  const char* scenario_path = nullptr;
  const char* password = nullptr;
  // Nonzero after -1/--once; Simulator::Run then returns after the first dropped connection.
  int once = 0;
};

struct Connection {
  int fd;
  // Sequence number taken from Simulator::served_, used only in log lines.
  int number;
  std::unique_ptr<ServerSession> session;  // a ConnectionSession: protocol 2, or 1 / 1.7
  std::deque<std::shared_ptr<const std::string>> outbox;  // the bytes to send, in order
  // Flush resumes from this offset after a partial send and resets it to 0 when it pops the piece.
  size_t sent = 0;                                        // of the first piece
};

void Usage(FILE* out) {
  fprintf(out,
          "Usage: ossim [options]\n"
          "Simulates the monitor port of a streaming server on 127.0.0.1.\n"
          "  -p, --port N          listen on port N (default 7070; 0 picks a free port)\n"
          "  -s, --scenario FILE   play the scenario in FILE (default: built-in settings)\n"
          "  -P, --password WORD   accept this monitor password (overrides the scenario)\n"
          "  -1, --once            exit when the first connection ends\n"
          "  -h, --help            print this help and exit\n"
          "  -V, --version         print the version and exit\n"
          "The chosen port is printed on standard output; the log goes to standard error.\n");
}

const char kVersion[] = "ossim (OndraServer tools) 5.0";

// Returns 0 with the port in *port, or -1 after saying what is wrong with text.
int ParsePort(const char* text, int* port) {
  char* end;
  // errno is cleared so that an overflow reported by strtol is not confused with a stale value.
  errno = 0;
  long v = strtol(text, &end, 10);
  // Rejects an empty text, trailing characters such as "70x", overflow, and values outside
  // 0..65535; 0 is allowed and asks the listener for a free port.
  if (*text == '\0' || *end != '\0' || errno != 0 || v < 0 || v > 65535) {
    fprintf(stderr, "ossim: bad port '%s': give a number from 0 to 65535\n", text);
    return -1;
  }
  *port = (int)v;
  return 0;
}

// Returns 0, or -1 after a one-line reason on standard error (getopt_long's own for an
// unknown option or a missing argument). --help and --version end the process (status 0).
int ParseOptions(int argc, char** argv, Options& o) {
  static const struct option kLong[] = {{"port", required_argument, nullptr, 'p'},
                                        {"scenario", required_argument, nullptr, 's'},
                                        {"password", required_argument, nullptr, 'P'},
                                        {"once", no_argument, nullptr, '1'},
                                        {"help", no_argument, nullptr, 'h'},
                                        {"version", no_argument, nullptr, 'V'},
                                        {nullptr, 0, nullptr, 0}};
  int c;
  // The short options mirror kLong; for an unknown option getopt_long prints its own message and
  // returns '?', which reaches the default case.
  while ((c = getopt_long(argc, argv, "p:s:P:1hV", kLong, nullptr)) != -1) {
    switch (c) {
      case 'p':
        if (ParsePort(optarg, &o.port) != 0) return -1;
        break;
      case 's':
        o.scenario_path = optarg;
        break;
      case 'P':
        o.password = optarg;
        break;
      case '1':
        o.once = 1;
        break;
      case 'h':
        Usage(stdout);
        exit(0);
      case 'V':
        printf("%s\n", kVersion);
        exit(0);
      default:
        return -1;
    }
  }
  // Positional arguments are not accepted; optind is the first argument getopt_long left unparsed.
  if (optind < argc) {
    fprintf(stderr, "ossim: unexpected argument '%s'\n", argv[optind]);
    return -1;
  }
  return 0;
}

// Sends what the socket takes, straight from the pieces (a large one is never moved);
// returns -1 when the connection failed.
int Flush(Connection& c) {
  while (!c.outbox.empty()) {
    const std::string& piece = *c.outbox.front();
    // A fully sent piece, an empty one included, is popped before the next send, so the loop never
    // sends zero bytes.
    if (c.sent == piece.size()) {
      c.outbox.pop_front();
      c.sent = 0;
      continue;
    }
    long n = net_send(c.fd, piece.data() + c.sent, piece.size() - c.sent);
    // The socket is full: the offset is kept and the next round, which waits for writability,
    // continues. For a 10-byte piece where net_send takes 4, sent becomes 4 and the next call
    // sends the remaining 6 from offset 4.
    if (n == NET_AGAIN) return 0;
    if (n < 0) return -1;
    c.sent += (size_t)n;
  }
  return 0;
}

// Reads what has arrived; returns -1 when the client has gone.
int Receive(Connection& c, long long now) {
  char buf[kReadChunk];
  // Reads until the socket has nothing more, so one readable event drains everything that has
  // arrived.
  for (;;) {
    long n = net_receive(c.fd, buf, sizeof buf);
    if (n == NET_AGAIN) return 0;
    if (n < 0) return -1;
    // A zero-length read is the peer's end of stream and counts as gone, like an error.
    if (n == 0) return -1;
    // All chunks read in one round share the same timestamp.
    c.session->Feed(buf, (size_t)n, now);
  }
}

// Owns its own copy of the scenario and all open connections; each connection's session is built
// from that copy.
class Simulator {
 public:
  // env gives the clock and the stop signals (not owned; it must outlive the simulator).
  Simulator(const Scenario& s, int once, Env* env) : scenario_(s), once_(once), env_(env) {}
  int Run(int listen_fd);

 private:
  Scenario scenario_;
  int once_;
  Env* env_;
  // Count of accepted connections, which gives each its number; connections refused at the limit
  // are not counted.
  int served_ = 0;
  std::vector<Connection> conns_;

  void Accept(int listen_fd, long long now);
  void Drop(size_t i, const char* why);
  int PollTimeout(long long now) const;
};

void Simulator::Accept(int listen_fd, long long now) {
  for (;;) {
    int fd = net_accept(listen_fd);
    if (fd < 0) return;
    // Beyond kMaxConnections a new client is closed at once without a log line, and the loop keeps
    // accepting so the backlog is emptied.
    if ((int)conns_.size() >= kMaxConnections) {
      net_close(fd);
      continue;
    }
    conns_.emplace_back();
    Connection& c = conns_.back();
    c.fd = fd;
    c.number = ++served_;
    // The session's start time is the accept time, not the time its first bytes arrive.
    c.session = std::make_unique<ConnectionSession>(scenario_, now);
    fprintf(stderr, "ossim: connection %d opened\n", c.number);
  }
}

void Simulator::Drop(size_t i, const char* why) {
  fprintf(stderr, "ossim: connection %d closed (%s)\n", conns_[i].number, why);
  net_close(conns_[i].fd);
  // Erasing shifts the later entries down by one; Run walks the vector backwards, so the entries
  // it has yet to visit keep their indices and still match their wait entries.
  conns_.erase(conns_.begin() + (long)i);
}

// Waits no longer than kIdleTickMs and no longer than the soonest due time any session reports; a
// negative NextDueIn means nothing is due. Example: sessions due in 250 and 40 ms give 40, all -1
// gives 1000, and a due time of 0 makes the wait return at once.
int Simulator::PollTimeout(long long now) const {
  long long t = kIdleTickMs;
  for (const Connection& c : conns_) {
    long long due = c.session->NextDueIn(now);
    if (due >= 0 && due < t) t = due;
  }
  return (int)t;
}

int Simulator::Run(int listen_fd) {
  while (!env_->StopRequested()) {
    // Entry 0 is the listener and entry i + 1 is conns_[i]; the list is rebuilt each round because
    // connections come and go.
    std::vector<NetWaitEntry> fds(conns_.size() + 1);
    fds[0].fd = listen_fd;
    for (size_t i = 0; i < conns_.size(); i++) {
      fds[i + 1].fd = conns_[i].fd;
      // Writability is requested only while bytes are queued; otherwise the wait would wake for
      // every writable socket.
      fds[i + 1].want_write = !conns_[i].outbox.empty();
    }
    int rc = net_wait(fds.data(), fds.size(), PollTimeout(env_->NowMs()));
    // An interrupted wait, such as one cut short by a stop signal, goes on through the round and
    // back to the stop check instead of failing.
    if (rc < 0 && errno != EINTR) return 1;
    // The time is read again after the wait, so feeding and ticking use the moment the round
    // actually runs.
    long long now = env_->NowMs();
    for (size_t i = conns_.size(); i-- > 0;) {
      Connection& c = conns_[i];
      // Login state before this round, so the change can be logged exactly once.
      int logged_in = c.session->LoggedIn();
      // Readable flags are consulted only when the wait reported events; on a timeout or EINTR no
      // read is attempted.
      int gone = (rc > 0 && fds[i + 1].readable) ? Receive(c, now) : 0;
      // Every connection is ticked each round, even without input, so timed actions and delayed
      // answers are produced.
      c.session->Tick(now);
      if (!logged_in && c.session->LoggedIn())
        fprintf(stderr, "ossim: connection %d logged in\n", c.number);
      OutputPieces pieces;
      c.session->TakeOutputPieces(pieces);
      // Output is queued and flushed right away even if the socket was not reported writable;
      // Flush simply stops on NET_AGAIN.
      c.outbox.insert(c.outbox.end(), pieces.begin(), pieces.end());
      // When the client has gone, Flush is skipped and any output just taken is discarded along
      // with the connection.
      if (gone || Flush(c) < 0) {
        Drop(i, "by the client");
      } else if (c.session->Closing() && c.outbox.empty()) {
        Drop(i, c.session->LoggedIn() ? "by the scenario" : "password refused or greeting");
      } else {
        continue;
      }
      // With --once the program ends after the first dropped connection, whatever the reason.
      if (once_) return 0;
    }
    // Accepting comes last, so new connections join the wait list on the next round.
    if (rc > 0 && fds[0].readable) Accept(listen_fd, now);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  OUT_OpenStandardDescriptors();  // before the listening socket
  Options o;
  if (ParseOptions(argc, argv, o) != 0) {
    Usage(stderr);
    return 1;
  }
  Scenario scenario;
  if (o.scenario_path) {
    std::string error;
    // LoadScenario fills scenario on top of its defaults. It returns -1 for an unreadable file,
    // with no line number, or a positive bad line printed as path:line: message.
    int line = LoadScenario(o.scenario_path, scenario, error);
    if (line != 0) {
      fprintf(stderr, "ossim: %s", o.scenario_path);
      if (line > 0) fprintf(stderr, ":%d", line);
      fprintf(stderr, ": %s\n", error.c_str());
      // Scenario errors exit with status 2; option and listening errors exit with 1.
      return 2;
    }
  }
  // The command-line password is applied after the file is loaded, so it overrides the file's
  // password line.
  if (o.password) scenario.password = o.password;
  // Called once on the final settings, before any connection is accepted.
  PrebuildFlood(scenario);

  Env* env = Env::Default();
  OUT_IgnoreBrokenPipe();
  env->CatchStopSignals();

  int port = o.port;
  // port is passed by pointer because 0 asks for a free port and the chosen one is written back.
  int listen_fd = net_listen_loopback(&port, 16);
  if (listen_fd < 0) {
    fprintf(stderr, "ossim: cannot listen on 127.0.0.1:%d: %s\n", o.port, strerror(errno));
    return 1;
  }
  // Only the port goes to standard output, flushed at once, so a launcher can read it while the
  // simulator keeps running.
  printf("%d\n", port);
  fflush(stdout);
  fprintf(stderr, "ossim: listening on 127.0.0.1:%d\n", port);
  // Run returns 1 when the wait fails, and 0 on a stop request or after --once.
  int rc = Simulator(scenario, o.once, env).Run(listen_fd);
  net_close(listen_fd);
  return rc;
}
