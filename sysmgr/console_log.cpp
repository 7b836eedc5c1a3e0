// The console's unsolicited lines: the interval log, the client event notices and the
// server's error line; and the split of seconds into days, hours, minutes and seconds.
#include <math.h>
#include <string.h>

#include <iomanip>
#include <iostream>
#include <string>

#include "console.h"
#include "env.h"
#include "mmonitor.h"
#include "shown_text.h"

namespace {

const int kTimeBufferSize = 32;
const int kTimeWidth = 10;
const int kEventWidth = 13;
const int kNameWidth = 30;
const int kFileWidth = 35;
const int kLogWidth = 8;
const int kNoticeLineSize = 256;

double Average(unsigned long long sum, unsigned long long samples) {
  return ceil((double)sum / (double)samples);
}

// Server text as it is printed, with its length in *length: s itself when it holds no
// control character (the usual case costs no copy, and the one pass that checks it also
// counts it), else its escaped form kept in *keep; "(null)" for null.
const char* Shown(const char* s, std::string* keep, size_t* length) {
  if (s == nullptr) s = "(null)";
  const char* p = s;
  for (; *p; p++) {
    unsigned char b = static_cast<unsigned char>(*p);
    if (b < 0x20 || b == 0x7F) {
      *keep = ShownText(s);
      *length = keep->size();
      return keep->c_str();
    }
  }
  *length = (size_t)(p - s);
  return s;
}

// Copies text to out, left-justified in a field of width (never cut); returns the end.
char* PutField(char* out, const char* text, size_t length, int width) {
  memcpy(out, text, length);
  out += length;
  if (length < (size_t)width) {
    memset(out, ' ', (size_t)width - length);
    out += (size_t)width - length;
  }
  return out;
}

}  // namespace

void SeparateTime(long seconds, int& secs, int& mins, int& hours, int& days) {
  secs = (int)(seconds % 60);
  days = (int)(seconds / 86400);
  hours = (int)(seconds / 3600 - (long)days * 24);
  mins = (int)(seconds / 60 - (seconds / 3600) * 60);
}

int Monitor::DoLogging() {
  if (log_interval_ == 0) return 0;
  MServer* s = Server();
  if (!s || s->GetState() != MS_READY) return 0;
  players_sum_ += s->GetNumOfPlayers();
  monitors_sum_ += s->GetNumOfMonitors();
  unknowns_sum_ += s->GetNumOfUnknowns();
  players_samples_++;
  monitors_samples_++;
  unknowns_samples_++;
  time_t now = GetEnv()->WallSeconds();
  if (!(last_log_time_ < now - log_interval_)) return 1;
  double players = Average(players_sum_, players_samples_);
  double monitors = Average(monitors_sum_, monitors_samples_);
  double unknowns = Average(unknowns_sum_, unknowns_samples_);
  std::cout << std::setw(kLogWidth) << players << std::setw(kLogWidth) << monitors
            << std::setw(kLogWidth) << unknowns << std::setw(kLogWidth) << players + monitors
            << "\n"
            << std::flush;
  players_sum_ = players_samples_ = 0;
  monitors_sum_ = monitors_samples_ = 0;
  unknowns_sum_ = unknowns_samples_ = 0;
  last_log_time_ = now;
  return 1;
}

int Monitor::PrintError() {
  MServer* s = Server();
  std::cout << "\n"
            << "Error " << s->GetError() << ": " << ShownText(s->GetErrorMessage()) << "\n"
            << std::flush;
  s->ClearError();
  return 0;
}

// The clock moves once a second: the stamp is made again only when the second changes.
const char* Monitor::TimeOfDay() {
  time_t seconds = GetEnv()->WallSeconds();
  if (seconds != stamp_second_) {
    struct tm local;
    char stamp[kTimeBufferSize];
    if (localtime_r(&seconds, &local) && strftime(stamp, sizeof stamp, "%H:%M:%S", &local) > 0)
      memcpy(stamp_, stamp, sizeof stamp_);
    else
      stamp_[0] = '\0';
    stamp_second_ = seconds;
  }
  return stamp_;
}

// Not flushed here: the command loop flushes once it has taken up what has arrived, so a
// burst of events costs one write, not one per line. The line is put together in one
// buffer and handed to the console stream's buffer in one call (a failed write shows at
// the flush, in standard output's own state): a flood of notices is bound by this line.
void Monitor::PrintNotice(const char* event, MClient* c, const char* file, int with_file) {
  std::string name, file_text;  // used only for text that must be escaped
  size_t lengths[4];
  const char* fields[4] = {TimeOfDay(), event, Shown(c->GetDomainName(), &name, &lengths[2]),
                           with_file ? Shown(file, &file_text, &lengths[3]) : nullptr};
  lengths[0] = strlen(fields[0]);
  lengths[1] = strlen(fields[1]);
  const int widths[4] = {kTimeWidth, kEventWidth, kNameWidth, kFileWidth};
  int count = with_file ? 4 : 3;
  size_t total = 1;  // the newline
  for (int i = 0; i < count; i++)
    total += lengths[i] > (size_t)widths[i] ? lengths[i] : (size_t)widths[i];
  char line[kNoticeLineSize];
  std::string longer;  // for names longer than the usual line
  char* start = line;
  if (total > sizeof line) {
    longer.resize(total);
    start = &longer[0];
  }
  char* out = start;
  for (int i = 0; i < count; i++) out = PutField(out, fields[i], lengths[i], widths[i]);
  *out++ = '\n';
  std::cout.rdbuf()->sputn(start, out - start);
}

int Monitor::NewUnknownAdded(MClient* c) {
  PrintNotice("Unknown", c, nullptr, 0);
  return 0;
}

int Monitor::NewMonitorAdded(MClient* c) {
  PrintNotice("Monitor", c, nullptr, 0);
  return 0;
}

int Monitor::NewPlayerAdded(MPlayer* p) {
  PrintNotice("Player", p, p->GetCurrentFile(), 1);
  return 0;
}

int Monitor::ClientDisconnected(MClient* c) {
  PrintNotice("Disconnected", c, nullptr, 0);
  return 0;
}
