// viewgate Realm Username [Password]
// Prints the digest that the pay-per-view password file holds for the user. Without the
// password argument the password is read from the terminal (without echo, twice) or, when
// standard input is not a terminal, as one line from it, so that it appears neither in the
// shell's history nor in the process list.
#include <cstdio>
#include <cstring>
#include <string>

#include "password_digest.h"
#include "std_output.h"
#include "terminal.h"

namespace {

const char kVersion[] = "viewgate (OndraServer tools) 5.0";
const int kExitWriteFailed = 1;  // standard output could not be written
const int kExitNoPassword = 2;   // no password read, or the two typed ones differ
const int kStdin = 0;
// The longest password read; a longer line is refused rather than cut, since a cut
// password would give a digest that matches nothing.
const int kMaxPassword = 4096;

// The exit status once the output has gone out: status, or kExitWriteFailed (with a message)
// when a successful run could not write its output. A failing status stays as it is.
int finish(int status) {
  if (OUT_FlushStdout("viewgate") != 0 && status == 0) return kExitWriteFailed;
  return status;
}

void print_usage() {
  std::printf("Usage:\n");
  std::printf("  viewgate [Realm] [Username] [Password]\n");
}

int usage() {
  print_usage();
  return -1;
}

// --help or --version given alone: answered on standard output, status 0. Returns -1 for
// anything else (three arguments are always a realm, a user and a password).
int long_option(int argc, char** argv) {
  if (argc != 2) return -1;
  if (std::strcmp(argv[1], "--help") == 0) {
    print_usage();
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s\n", kVersion);
    return 0;
  }
  return -1;
}

// One line of standard input into *password (the newline not kept). False with a message
// at end of input or for a line longer than kMaxPassword.
bool read_line(std::string* password) {
  char line[kMaxPassword + 2];
  int n = term_read_line(kStdin, line, sizeof line);
  if (n < 0) {
    std::fprintf(stderr, "viewgate: no password given\n");
    return false;
  }
  if (n > kMaxPassword) {
    std::fprintf(stderr, "viewgate: password longer than %d bytes\n", kMaxPassword);
    return false;
  }
  password->assign(line, static_cast<size_t>(n));
  return true;
}

// Asks on standard error with prompt and reads the answer with the echo off; the line end
// the user typed is not echoed, so one is written after the answer.
bool ask(const char* prompt, std::string* password) {
  int was = term_set_echo(kStdin, 0);  // off before the prompt: nothing typed is echoed
  std::fputs(prompt, stderr);
  bool ok = read_line(password);
  if (was == 1) term_set_echo(kStdin, 1);
  std::fputs("\n", stderr);
  return ok;
}

// The password: typed twice on a terminal (a mismatch is refused), otherwise one line of
// standard input. False with a message when there is none.
bool read_password(std::string* password) {
  if (!term_is_terminal(kStdin)) return read_line(password);
  std::string again;
  if (!ask("Password: ", password) || !ask("Re-type password: ", &again)) return false;
  if (*password != again) {
    std::fprintf(stderr, "viewgate: the passwords do not match\n");
    return false;
  }
  return true;
}

int print_digest(const char* realm, const char* user, const char* password) {
  char digest[kDigestTextSize];
  password_digest(realm, user, password, digest);
  std::printf("%s\n", digest);
  return finish(0);
}

}  // namespace

int main(int argc, char** argv) {
  OUT_OpenStandardDescriptors();
  OUT_IgnoreBrokenPipe();
  int answered = long_option(argc, argv);
  if (answered >= 0) return finish(answered);
  if (argc < 3) return finish(usage());
  if (argc > 3) return print_digest(argv[1], argv[2], argv[3]);
  std::string password;
  if (!read_password(&password)) return kExitNoPassword;
  return print_digest(argv[1], argv[2], password.c_str());
}
