#include "text_diff.h"

#include <gtest/gtest.h>

#include <string>

#include "run_program.h"
#include "scratch_dir.h"

namespace {

// The hunks of diff -u for the two texts (its two label lines left out).
std::string SystemDiff(const std::string& before, const std::string& after) {
  ScratchDir dir;
  std::string a = dir.write("a", before), b = dir.write("b", after);
  std::string out = run_program("diff", {"-u", a, b}).out;
  for (int i = 0; i < 2; ++i) out.erase(0, out.find('\n') + 1);
  return out;
}

std::string Hunks(const std::string& diff) {
  std::string out = diff;
  for (int i = 0; i < 2; ++i) out.erase(0, out.find('\n') + 1);
  return out;
}

std::string Numbered(int from, int to, int changed = -1) {
  std::string text;
  for (int i = from; i <= to; ++i)
    text += (i == changed ? "changed " : "line ") + std::to_string(i) + "\n";
  return text;
}

// The hunks match those of the system's diff -u: context, joined and separate hunks, lines
// only added or removed, an empty side, a last line without its line end.
TEST(TextDiffTest, HunksAsDiffWritesThem) {
  if (run_program("diff", {"--version"}).status != 0) GTEST_SKIP() << "no diff to compare with";
  const struct {
    std::string before, after;
  } cases[] = {
      {Numbered(1, 30), Numbered(1, 30, 15)},
      {Numbered(1, 30), Numbered(1, 30, 2) + "tail\n"},
      {Numbered(1, 30, 5), Numbered(1, 30, 12)},
      {Numbered(1, 30, 5), Numbered(1, 30, 25)},
      {Numbered(1, 10), Numbered(3, 10)},
      {Numbered(1, 10), Numbered(1, 4) + "new\n" + Numbered(5, 10)},
      {"", Numbered(1, 5)},
      {Numbered(1, 5), ""},
      {"a\nb\nc", "a\nb\nd"},
  };
  for (const auto& c : cases) {
    std::string ours = DIFF_Unified(c.before, c.after, "old", "new");
    ASSERT_EQ(0u, ours.find("--- old\n+++ new\n")) << ours;
    EXPECT_EQ(SystemDiff(c.before, c.after), Hunks(ours)) << c.before << "=>\n" << c.after;
  }
  EXPECT_EQ("", DIFF_Unified(Numbered(1, 5), Numbered(1, 5), "old", "new"));
}

}  // namespace
