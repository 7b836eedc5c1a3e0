#include "input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "output_capture.h"

namespace {

// Feeds text as the answer source for the lifetime of the object.
class FakeInput {
 public:
  explicit FakeInput(const std::string& text) : text_(text) {
    f_ = text_.empty() ? fopen("/dev/null", "r") : fmemopen(&text_[0], text_.size(), "r");
    INPUT_SetSource(f_);
  }
  ~FakeInput() {
    INPUT_SetSource(nullptr);
    if (f_) fclose(f_);
  }

 private:
  std::string text_;
  FILE* f_;
};

TEST(InputTest, ClassifiesAnswers) {
  struct Case {
    const char* line;
    int code;       // GetInputCode
    int text_code;  // GetTextInputCode with code 77
  } cases[] = {
      {"", 0, 0},    {"n", 'N', 0},   {"N", 'N', 0},   {"p", 'P', 'P'},
      {"f", 'F', 0}, {"h", 'H', 'H'}, {"x", 'X', 'X'}, {"X", 'X', 'X'},
      {"q", 0, 0},   {"no", 'N', 77}, {"xx", 'N', 77}, {"Acme", 'N', 77},
  };
  for (const Case& c : cases) {
    char buffer[256];
    {
      FakeInput in(std::string(c.line) + "\n");
      EXPECT_EQ(c.code, GetInputCode(buffer)) << '"' << c.line << '"';
      EXPECT_STREQ(c.line, buffer);
    }
    {
      FakeInput in(std::string(c.line) + "\n");
      EXPECT_EQ(c.text_code, GetTextInputCode(buffer, 77)) << '"' << c.line << '"';
    }
  }
}

TEST(InputTest, CutsLongAnswersAndKeepsTheRestForTheNextRead) {
  const std::string first(80, 'a'), rest(20, 'b'), exact(80, 'c');
  FakeInput in(first + rest + "\n" + exact + "\nnext\nlast");
  char buffer[256];
  EXPECT_EQ(80, GetInput(buffer));
  EXPECT_EQ(first, buffer);
  EXPECT_EQ(20, GetLargeInput(buffer));
  EXPECT_EQ(rest, buffer);
  // A line of exactly 80 characters ends with its own line end.
  EXPECT_EQ(80, GetInput(buffer));
  EXPECT_EQ(exact, buffer);
  INPUT_DropRestOfCutLine();  // nothing was cut: the next line stays
  EXPECT_EQ(4, GetInput(buffer));
  EXPECT_STREQ("next", buffer);
  // The last line needs no line end; after it the input has ended.
  EXPECT_EQ(4, GetInput(buffer));
  EXPECT_STREQ("last", buffer);
  EXPECT_EQ(-1, GetInput(buffer));
  EXPECT_STREQ("", buffer);
  EXPECT_EQ(INPUT_END_OF_INPUT, GetInputCode(buffer));
  EXPECT_EQ(INPUT_END_OF_INPUT, GetTextInputCode(buffer, 0));
}

TEST(InputTest, SaysWhenAnAnswerWasCut) {
  const std::string note =
      "\nYour answer was cut after 80 characters; the rest is read as the next answer.\n";
  const std::string long_line(100, 'a'), exact(80, 'c');
  FakeInput in(long_line + "\n" + exact + "\n" + long_line + "\nnext\n");
  char buffer[256];
  struct Step {
    int (*read)(char*);
    const char* printed;
  } steps[] = {
      {GetInput, note.c_str()},
      {GetInput, ""},        // the rest of the cut line: no note
      {GetInput, ""},        // exactly 80 characters
      {GetSecretInput, ""},  // the caller says it itself
  };
  for (const Step& step : steps) {
    capture::CaptureStdout();
    step.read(buffer);
    EXPECT_EQ(std::string(step.printed), capture::GetCapturedStdout()) << buffer;
  }
  EXPECT_TRUE(INPUT_DropRestOfCutLine());
  EXPECT_FALSE(INPUT_DropRestOfCutLine());
  EXPECT_EQ(4, GetInput(buffer));
}

TEST(InputTest, PrintsTheDefaultIndicator) {
  capture::CaptureStdout();
  SetInput("/opt");
  SetInput("");
  EXPECT_EQ(" (Default: /opt)  (Default: <none>) ", capture::GetCapturedStdout());
}

}  // namespace
