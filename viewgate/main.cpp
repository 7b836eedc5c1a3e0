// viewgate Realm Username Password
// Prints the digest that the pay-per-view password file holds for the user.
#include <cstdio>
#include <cstring>

#include "password_digest.h"

namespace {

const char kVersion[] = "viewgate (OndraServer tools) 5.0";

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
  int answered = long_option(argc, argv);
  if (answered >= 0) return answered;
  if (argc < 4) return usage();
  char digest[kDigestTextSize];
  password_digest(argv[1], argv[2], argv[3], digest);
  std::printf("%s\n", digest);
  return 0;
}
