// viewgate Realm Username Password
// Prints the digest that the pay-per-view password file holds for the user.
#include <cstdio>

#include "password_digest.h"

namespace {

int usage() {
  std::printf("Usage:\n");
  std::printf("  viewgate [Realm] [Username] [Password]\n");
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  char digest[kDigestTextSize];
  password_digest(argv[1], argv[2], argv[3], digest);
  std::printf("%s\n", digest);
  return 0;
}
