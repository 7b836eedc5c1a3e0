// One monitor connection as the simulated server sees it, whichever protocol it speaks.
// A session is pure: the bytes the client sent go in through Feed, the passing of time
// through Tick, and the bytes to send come out of TakeOutput; the program around it owns
// the socket, reads and writes it, and closes it once Closing() says so and the output is
// sent. Times are any monotonic milliseconds, the same clock for every call of one session.
//
// SimSession (protocol 2), LegacySession (protocols 1 and 1.7) and ConnectionSession (the
// first bytes choose one of the two) are the sessions; the simulator holds each connection's
// session through this interface and deletes it when the connection ends.
#ifndef OSSIM_SERVER_SESSION_H
#define OSSIM_SERVER_SESSION_H

#include <stddef.h>

#include <memory>
#include <string>
#include <vector>

// The bytes to send, in order: pieces made by a session and pieces it shares (the prebuilt
// flood), so that a large shared piece is never copied.
typedef std::vector<std::shared_ptr<const std::string>> OutputPieces;

class ServerSession {
 public:
  virtual ~ServerSession() = default;

  // Takes `n` bytes from the client (any split of the stream) and answers what is complete;
  // answers are queued for TakeOutput. Once the session is closing, nothing more is answered.
  virtual void Feed(const char* bytes, size_t n, long long now_ms) = 0;
  // Runs what is due at now_ms (timed actions, repeated reports); output is queued.
  virtual void Tick(long long now_ms) = 0;
  // Milliseconds from now_ms until Tick has something to do; 0 when it is due already, -1
  // when nothing is planned.
  virtual long long NextDueIn(long long now_ms) const = 0;
  // The bytes to send, in order; the queue is left empty.
  virtual std::string TakeOutput() = 0;
  // The same bytes as pieces appended to `into`; the queue is left empty. By default one
  // piece made of TakeOutput (nothing when it is empty).
  virtual void TakeOutputPieces(OutputPieces& into) {
    std::string out = TakeOutput();
    if (!out.empty()) into.push_back(std::make_shared<const std::string>(std::move(out)));
  }
  // 1 when the session wants the connection closed once its output is sent, else 0.
  virtual int Closing() const = 0;
  // 1 once the client was accepted (password or greeting), else 0.
  virtual int LoggedIn() const = 0;
  // The kind of the last message the client sent, for the log (0 before the first): the
  // opcode in protocol 2, the kind byte in protocol 1.
  virtual int LastOpcode() const = 0;
};

#endif
