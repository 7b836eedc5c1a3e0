/*
 * Checks PLATFORM_ReadEntries in a scratch working directory: no setup.ini at all, a gap in the
 * numbering, a missing or negative Flavours count, and a count above PLATFORM_MAX_ENTRIES, which
 * is clamped.
 */
#include "platforms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_dir.h"

namespace {

TEST(PlatformsTest, ReadsTheListedEntries) {
  ScratchDir dir(ScratchDir::ENTER);
  EXPECT_TRUE(PLATFORM_ReadEntries().empty());  // no setup.ini
  struct Case {
    const char* ini;
    std::vector<std::string> entries;
  } cases[] = {
      {"[Platforms]\nFlavours=3\nFlavour_1=aix\nFlavour_3=linux\n", {"aix", "", "linux"}},
      {"[Platforms]\nFlavour_1=aix\n", {}},
      {"[Platforms]\nFlavours=-4\nFlavour_1=aix\n", {}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFile("setup.ini", c.ini));
    EXPECT_EQ(c.entries, PLATFORM_ReadEntries()) << c.ini;
  }
  // None of the 99999 entries exist, so the result is PLATFORM_MAX_ENTRIES empty names.
  ASSERT_TRUE(WriteFile("setup.ini", "[Platforms]\nFlavours=99999\n"));
  EXPECT_EQ(static_cast<size_t>(PLATFORM_MAX_ENTRIES), PLATFORM_ReadEntries().size());
}

}  // namespace
