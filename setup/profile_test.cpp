/*
 * Tests the profile reader and writer on small files written into a scratch working directory. The
 * read tests use the fixture, which writes kProfile as p.ini before each test, and look its keys
 * up through both readers. The write tests compare the whole file after
 * INI_WritePrivateProfileString. They also check that the temporary and backup names are gone
 * afterwards; these are the name with its last one or last two characters replaced by '$'.
 */
#include "profile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "scratch_dir.h"

namespace {

// Each line exercises one rule. The text after "[Main]" must be ignored, and Huge overflows
// strtol, which saturates, before being clamped to INT_MAX. The second [Main] holds Again, which
// must not be found.
const char* const kProfile =
    "; settings\n"
    "[Main] extra text\n"
    "Plain=abc ; note\n"
    "Quoted=\"a;b\" x\n"
    "Open=\"a;b  \n"
    "Empty=\n"
    "Space= \n"
    "OnlyComment=;nothing\n"
    "Trailing=value \t \n"
    " Indented=1\n"
    "Number=  42abc\n"
    "Negative=-7\n"
    "Word=x12\n"
    "Huge=99999999999999999999\n"
    "[main]\n"
    "Lower=1\n"
    "[Other]\n"
    "Plain=other\n"
    "[Main]\n"
    "Again=1\n";

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteFile("p.ini", kProfile)); }
  // Constructed with the fixture, so the working directory is already the scratch directory when
  // SetUp writes p.ini.
  ScratchDir dir_{ScratchDir::ENTER};
};

TEST_F(ProfileTest, ReadsStringValuesByTheLineRules) {
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Main", "Plain", "abc"},       // comment and the blanks before it dropped
      {"Main", "Quoted", "\"a;b\""},  // quoted value keeps quotes and its ';'
      {"Main", "Open", "\"a;b"},      // no closing quote: to the line end, trimmed
      {"Main", "Empty", "\n"},        // the first character is never trimmed
      {"Main", "Space", " "},        {"Main", "OnlyComment", ""},  {"Main", "Trailing", "value"},
      {"Main", "Indented", "dflt"},  // a key line must start in the first column
      {"Main", "Lower", "dflt"},     // sections end at the next '[' line
      {"main", "Lower", "1"},        // section names are case-sensitive
      {"Main", "Again", "dflt"},     // only the first [Main] is searched
      {"Other", "Plain", "other"},   {"Missing", "Plain", "dflt"}, {"Main", "Missing", "dflt"},
  };
  for (const Case& c : cases) {
    // The prefill shows that the reader terminates dest itself.
    char buffer[256] = "garbage";
    int n = INI_GetPrivateProfileString(c.section, c.key, "dflt", buffer, 255, "p.ini");
    EXPECT_EQ(std::string(c.expected), buffer) << c.section << "/" << c.key;
    EXPECT_EQ(static_cast<int>(strlen(c.expected)), n) << c.section << "/" << c.key;
  }
}

TEST_F(ProfileTest, CutsToTheBufferAndFallsBackToTheDefault) {
  char small[4];
  // Trailing reads as "value" (5 characters) after trimming, then is cut to sizeof small - 1 = 3,
  // giving "val" and a return of 3.
  EXPECT_EQ(3, INI_GetPrivateProfileString("Main", "Trailing", "", small, sizeof small, "p.ini"));
  EXPECT_STREQ("val", small);
  EXPECT_EQ(3,
            INI_GetPrivateProfileString("Main", "Nope", "default", small, sizeof small, "p.ini"));
  EXPECT_STREQ("def", small);
  char buffer[16];
  // A null default counts as "", and the absent file falls back to it.
  EXPECT_EQ(0, INI_GetPrivateProfileString("Main", "Plain", nullptr, buffer, 16, "absent.ini"));
  EXPECT_STREQ("", buffer);
  EXPECT_EQ(0, INI_GetPrivateProfileString("Main", "Plain", "x", buffer, 0, "p.ini"));
}

TEST_F(ProfileTest, ReadsIntegerValues) {
  struct Case {
    const char* key;
    int expected;
  } cases[] = {
      {"Number", 42}, {"Negative", -7}, {"Word", 0}, {"Plain", 0}, {"Huge", INT_MAX}, {"Nope", 5},
  };
  // strtol skips the blanks of "  42abc" and stops at 'a'. "x12" and "abc ; note" have no leading
  // number and give 0. Nope is missing and gives the default 5.
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, INI_GetPrivateProfileInt("Main", c.key, 5, "p.ini")) << c.key;
  EXPECT_EQ(9, INI_GetPrivateProfileInt("Main", "Number", 9, "absent.ini"));
}

TEST_F(ProfileTest, LongLinesAreReadInPieces) {
  // The second piece of a 300-character line starts a line of its own.
  std::string line = "[S]\nLong=" + std::string(250, 'a') + "Key=7\n";
  // Reading in pieces of at most 255 bytes, the first piece is exactly "Long=" plus 250 a's (5 +
  // 250). The next piece, "Key=7\n", is therefore taken as a key line of its own.
  ASSERT_TRUE(WriteFile("long.ini", line));
  EXPECT_EQ(7, INI_GetPrivateProfileInt("S", "Key", 0, "long.ini"));
}

TEST(ProfileWriteTest, InsertsOrReplacesKeys) {
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"comment kept", "[S]\nB=1   ; old\n", "S", "B", "2", "[S]\nB=2   ; old\n"},
      {"plain replace", "[S]\nA=0\nB=1\nC=3\n", "S", "B", "22", "[S]\nA=0\nB=22\nC=3\n"},
      {"comment at end of file", "[S]\nB=1 ;x", "S", "B", "2", "[S]\nB=2 ;x\n"},
      {"new section", "[T]\nA=1\n", "S", "B", "2", "[T]\nA=1\n[S]\nB=2\n"},
      {"new section after unterminated line", "[T]\nA=1", "S", "B", "2", "[T]\nA=1\n[S]\nB=2\n"},
      {"key before next section", "[S]\nA=1\n\n[T]\nB=9\n", "S", "B", "2",
       "[S]\nA=1\n\nB=2\n[T]\nB=9\n"},
      {"key at end of file", "[S]\nA=1", "S", "B", "2", "[S]\nA=1\nB=2\n"},
      {"only first section", "[S]\nA=1\n[S]\nB=1\n", "S", "B", "2", "[S]\nA=1\nB=2\n[S]\nB=1\n"},
      {"long line replaced whole", "[S]\nB=" + std::string(300, 'v') + "\nC=1\n", "S", "B", "2",
       "[S]\nB=2\nC=1\n"},
  };
  for (const Case& c : cases) {
    ScratchDir dir(ScratchDir::ENTER);
    ASSERT_TRUE(WriteFile("setup.ini", c.before));
    // The cases show several outcomes. The blanks before a ';' comment stay with the comment. An
    // unterminated last line gains a '\n'. A key missing from its section goes in before the next
    // '[' line. An over-long key line is dropped in full.
    EXPECT_EQ(1, INI_WritePrivateProfileString(c.section, c.key, c.value, "setup.ini")) << c.name;
    EXPECT_EQ(std::string(c.after), ReadFile("setup.ini")) << c.name;
    // For "setup.ini" these are the temporary "setup.in$" and the backup "setup.i$$".
    EXPECT_FALSE(FileExists("setup.in$")) << c.name;
    EXPECT_FALSE(FileExists("setup.i$$")) << c.name;
  }
}

TEST(ProfileWriteTest, CreatesAMissingFile) {
  ScratchDir dir(ScratchDir::ENTER);
  EXPECT_EQ(1, INI_WritePrivateProfileString("Main", "Key", "v", "new.ini"));
  EXPECT_EQ("[Main]\nKey=v\n", ReadFile("new.ini"));
  // The file cannot be created in a missing directory, so the call returns 0.
  EXPECT_EQ(0, INI_WritePrivateProfileString("Main", "Key", "v", "missing_dir/new.ini"));
}

TEST(ProfileWriteTest, FailuresLeaveTheFileAsItWas) {
  ScratchDir dir(ScratchDir::ENTER);
  const std::string original = "[S]\nB=1\n";
  // The temporary file cannot be created: a directory is in its place.
  ASSERT_TRUE(WriteFile("setup.ini", original));
  // A directory at the temporary name makes opening it for writing fail before anything is
  // renamed.
  ASSERT_TRUE(MakeDir("setup.in$", 0755));
  EXPECT_EQ(0, INI_WritePrivateProfileString("S", "B", "2", "setup.ini"));
  EXPECT_EQ(original, ReadFile("setup.ini"));
  // Names whose temporary or backup name would be the file itself, or each other, are refused.
  for (const char* name : {"ab$", "a$$", "a$c", "x"}) {
    // "ab$" is its own temporary name, and "a$$" is both its temporary and its backup name. For
    // "a$c" both derived names are "a$$", and "x" is shorter than two characters.
    ASSERT_TRUE(WriteFile(name, original));
    EXPECT_EQ(0, INI_WritePrivateProfileString("S", "B", "2", name)) << name;
    EXPECT_EQ(original, ReadFile(name)) << name;
  }
}

}  // namespace
