// viewgate Realm Username Password
// Prints the digest that the pay-per-view password file holds for the user.
#include <cstdio>
#include <cstring>

#include "password_digest.h"
#include "std_output.h"

namespace {

const char kVersion[] = "viewgate (OndraServer tools) 5.0";
const int kExitWriteFailed = 1;  // standard output could not be written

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

}  // namespace

int main(int argc, char** argv) {
  OUT_OpenStandardDescriptors();
  OUT_IgnoreBrokenPipe();
  int answered = long_option(argc, argv);
  if (answered >= 0) return finish(answered);
  if (argc < 4) return finish(usage());
  char digest[kDigestTextSize];
  password_digest(argv[1], argv[2], argv[3], digest);
  std::printf("%s\n", digest);
  return finish(0);
}
