// The platform list of setup.ini (see platforms.h).
#include "platforms.h"

#include "profile.h"
#include "server_config.h"
#include "util.h"

namespace {

const int kNameBufferSize = 256;
// Passed as the size to INI_GetPrivateProfileString, which keeps at most size - 1 = 254
// characters, one less than the buffers could hold.
const int kNameReadSize = 255;

}  // namespace

std::vector<std::string> PLATFORM_ReadEntries() {
  int n = INI_GetPrivateProfileInt("Platforms", "Flavours", 0, CONFIG_SETUP_FILE);
  if (n < 0) n = 0;
  if (n > PLATFORM_MAX_ENTRIES) n = PLATFORM_MAX_ENTRIES;
  std::vector<std::string> entries;
  for (int i = 1; i <= n; ++i) {
    char key[kNameBufferSize];
    char name[kNameBufferSize];
    UTIL_MakeProfileEntry("Flavour_", i, key);
    // A missing Flavour_i reads as the default "", so the vector still has n elements and a gap
    // keeps its place.
    INI_GetPrivateProfileString("Platforms", key, "", name, kNameReadSize, CONFIG_SETUP_FILE);
    entries.emplace_back(name);
  }
  return entries;
}
