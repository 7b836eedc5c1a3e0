/*
 * Drives the panel engine with scripted handlers. Every slot gets Scripted, which logs the panel
 * shown and reports the next listed code, or end of input once the list runs out, so each run
 * ends. RunScript resets that state, registers the handlers, sets the start panel, feeds the
 * confirmation answer through INPUT_SetSource and captures stdout around PANEL_RunPanels. Other
 * tests check the exact text printed from menu, help and error sections, and how entry names are
 * built and cut.
 */
#include "panel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "input.h"
#include "output_capture.h"
#include "scratch_dir.h"
#include "util.h"

namespace {

// Handlers that report scripted codes and record which panels were shown.
std::vector<int> g_codes;
size_t g_next_code = 0;
std::vector<int> g_visits;

void Scripted(char*, CServerConfig*) {
  g_visits.push_back(PANEL_GetPanelID());
  // Running out of codes reports end of input, which ends the run after the current panel.
  int code = g_next_code < g_codes.size() ? g_codes[g_next_code++] : INPUT_END_OF_INPUT;
  PANEL_SetPanelCode(code, "");
}

// Runs the engine from panel start over scripted handlers; input answers the confirmation.
// Returns the captured output.
std::string RunScript(int start, const std::vector<int>& codes, const std::string& input,
                      int* status) {
  g_codes = codes;
  g_next_code = 0;
  g_visits.clear();
  PanelHandler handlers[PANEL_COUNT];
  for (PanelHandler& h : handlers) h = Scripted;
  PANEL_InitPanelsWith(handlers, PANEL_COUNT);
  PANEL_SetPanelID(start);
  std::string text = input;
  // Empty input reads /dev/null, so a confirmation hits end of input at once; fmemopen takes a
  // mutable buffer, hence the copy in text.
  FILE* in = input.empty() ? fopen("/dev/null", "r") : fmemopen(&text[0], text.size(), "r");
  INPUT_SetSource(in);
  CServerConfig config;
  capture::CaptureStdout();
  *status = PANEL_RunPanels(&config);
  std::string out = capture::GetCapturedStdout();
  // The source is detached before the stream is closed, so the input module never holds a closed
  // file.
  INPUT_SetSource(nullptr);
  fclose(in);
  return out;
}

TEST(PanelTest, TurnsAnswerCodesIntoMoves) {
  const int N = 'N', P = 'P', F = 'F', H = 'H', X = 'X', END = INPUT_END_OF_INPUT;
  struct Case {
    const char* name;
    int summary;
    int start;
    std::vector<int> codes;
    const char* confirm;
    std::vector<int> visits;
  } cases[] = {
      {"previous on panel 1 stays", 19, 1, {P, N, END}, "", {1, 1, 2}},
      {"finish before panel 4 does nothing", 19, 3, {F, N, F, END}, "", {3, 3, 4, 19}},
      {"finish on the summary panel shows it again", 19, 19, {F, END}, "", {19, 19}},
      {"finish without a summary panel", 0, 5, {F, END}, "", {5, 5}},
      {"finish to a summary panel out of range", 30, 5, {F, END}, "", {5, 5}},
      {"skip forward and back", 19, 13, {1001, 1002, P, END}, "", {13, 15, 13, 12}},
      {"next on the last panel ends the run", 19, 22, {N}, "", {22}},
      {"help, error and unknown codes stay", 19, 5, {H, -1, 0, 77, END}, "", {5, 5, 5, 5, 5}},
      {"error-and-quit ends the run", 19, 5, {-2, N}, "", {5}},
      {"quit declined", 19, 5, {X, N, END}, "no\n", {5, 5, 6}},
      {"quit confirmed", 19, 5, {X, N}, "yes\n", {5}},
      {"quit confirmed with upper case", 19, 5, {X, N}, "Y\n", {5}},
      {"end of input at the confirmation", 19, 5, {X, N}, "", {5}},
  };
  for (const Case& c : cases) {
    // Each case gets its own scratch directory and setup.ini, because the summary panel is read
    // from it at init.
    ScratchDir dir(ScratchDir::ENTER);
    ASSERT_TRUE(
        WriteFile("setup.ini", "[Main]\nSummaryPannel=" + std::to_string(c.summary) + "\n"));
    int status = 0;
    std::string out = RunScript(c.start, c.codes, c.confirm, &status);
    EXPECT_EQ(c.visits, g_visits) << c.name;
    EXPECT_EQ(1, status) << c.name;
    bool asked = out.find("Are you sure you want to quit the Ondra Server installation? ") !=
                 std::string::npos;
    // The quit prompt must appear exactly when the case feeds a confirmation answer or is the
    // end-of-input-at-confirmation case.
    EXPECT_EQ(c.confirm[0] != '\0' || std::string(c.name).find("confirmation") != std::string::npos,
              asked)
        << c.name;
  }
}

TEST(PanelTest, PrintsMenuHelpAndErrorTexts) {
  ScratchDir dir(ScratchDir::ENTER);
  ASSERT_TRUE(WriteFile("menu.ini",
                        "[Menu_Pannel_7]\nTotal_Lines=3\nLine_1=First ; comment\nLine_3=Prompt:\n"
                        "[Menu_Pannel_8]\nTotal_Lines=2\nLine_1= \nLine_2=\n"));
  ASSERT_TRUE(
      WriteFile("help.ini", "[Help_Pannel_7]\nTotal_Lines=2\nLine_1=Help one\nLine_2=Two\n"));
  ASSERT_TRUE(WriteFile("error.ini", "[Error_Pannel_7]\nTotal_Lines=1\nLine_1=Bad answer.\n"));
  ASSERT_TRUE(WriteFile("setup.ini", "[Main]\nPrompt1=Type N for next.\n"));
  struct Case {
    void (*print)(int);
    int panel;
    const char* expected;
  } cases[] = {
      {DoMenu, 7, "\nFirst\nPrompt:"},  // line 2 missing: no blank line; last without "\n"
      {DoMenu, 8, "\n \n\n"},           // one space; an empty value reads as a line end
      {DoMenu, 9, "\n"},                // missing section
      {DoHelp, 7, "\nHelp one\nTwo\n\n\nType N for next.\n\n"},
      {DoError, 7, "\nBad answer.\n\n"},
      {DoError, 9, "\n\n"},
  };
  for (const Case& c : cases) {
    capture::CaptureStdout();
    c.print(c.panel);
    EXPECT_EQ(std::string(c.expected), capture::GetCapturedStdout()) << c.panel;
  }
}

TEST(PanelTest, MakesProfileEntryNames) {
  char out[32];
  // The return value is the length written, here the whole 14-character name.
  EXPECT_EQ(14, UTIL_MakeProfileEntry("Menu_Pannel_", 12, out));
  EXPECT_STREQ("Menu_Pannel_12", out);
  char small[5];
  // A 5-byte buffer keeps 4 characters and the terminator, and the return is 4, not the 6 the full
  // name would need.
  EXPECT_EQ(4, UTIL_MakeProfileEntry("Line_", 3, small));
  EXPECT_STREQ("Line", small);
}

}  // namespace
