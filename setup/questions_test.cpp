/*
 * Drives single panels of the installer through the panel module and checks the address-list
 * validators directly. Each panel run feeds its answer text from an in-memory stream set as the
 * input source, captures standard output around the panel call, and then reads the next panel from
 * PANEL_GetPanelID(). The checks cover the field a panel fills, the panel it moves to, and what
 * its printed text shows or leaves out. Most tests enter a fresh ScratchDir first, so any
 * setup.ini or error.ini a test writes exists only for that test.
 */
#include "questions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "input.h"
#include "output_capture.h"
#include "scratch_dir.h"

namespace {

TEST(QuestionsTest, VerifiesAddressLists) {
  struct Case {
    const char* list;
    int binding;
    int control;
  } cases[] = {
      {"", 1, 1},
      {"1.2.3.4", 1, 0},
      {"1.2.3.4,5.6.7.8,9.10.11.12", 1, 0},
      {"1.2.3.4,255.255.255.0", 1, 1},
      {" 1.2.3.4 , 255.255.255.0", 0, 0},  // must start with a digit
      {"1 . 2 .3. 4 ,255.255.255.0", 1, 1},
      {"1..2.3.4", 0, 0},
      {"1.2.3.4,", 0, 0},
      {"1.2.3.4, ,5.6.7.8", 0, 0},
      {"1.2.3", 0, 0},
      {"1.2.3.4.5", 0, 0},
      {"1.2.3.a", 0, 0},
      {"1.2.3.4;5", 0, 0},
      {"1.2.3.4,5.6.7.8,9.10.11.12,13.14.15.16", 1, 1},
  };
  for (const Case& c : cases) {
    // The list is printed in quotes so that a failing case with spaces or an empty list is
    // readable.
    EXPECT_EQ(c.binding, VerifyIPBindingList(c.list)) << '"' << c.list << '"';
    EXPECT_EQ(c.control, VerifyConnectControlList(c.list)) << '"' << c.list << '"';
  }
  // Null is rejected even though the empty string is accepted.
  EXPECT_EQ(0, VerifyIPBindingList(nullptr));
  EXPECT_EQ(0, VerifyConnectControlList(nullptr));
}

// Shows one panel with the given input; returns the output and leaves the next panel in
// PANEL_GetPanelID().
std::string ShowPanel(int panel, const std::string& input, char* answer, CServerConfig* config) {
  // The answer is copied into a mutable string because fmemopen takes a non-const buffer; text
  // must outlive the stream, which is closed before returning.
  std::string text = input;
  FILE* in = fmemopen(&text[0], text.size(), "r");
  INPUT_SetSource(in);
  // The panels are initialised and the start panel set on every call, so each call begins from the
  // same panel state rather than one left by an earlier call.
  PANEL_InitPanels();
  PANEL_SetPanelID(panel);
  capture::CaptureStdout();
  PANEL_ProcessPanelID(panel, answer, config);
  std::string out = capture::GetCapturedStdout();
  // The input source is cleared before the stream is closed, so the input module never holds a
  // closed FILE.
  INPUT_SetSource(nullptr);
  fclose(in);
  return out;
}

// setup.ini is written before CServerConfig is built, because the constructor reads
// DefaultPassword into all three password fields. The typed password and the deployment default
// must both stay out of the output; only the fixed mask may appear.
TEST(QuestionsTest, PasswordsAreNeverPrinted) {
  ScratchDir dir(ScratchDir::ENTER);
  ASSERT_TRUE(WriteFile("setup.ini", "[Main]\nDefaultPassword=deploy-pw\n"));
  CServerConfig config;
  char answer[PANEL_ANSWER_SIZE] = "";
  std::string out = ShowPanel(9, "topsecret\n", answer, &config);
  EXPECT_STREQ("topsecret", config.monitorPassword);
  EXPECT_EQ(10, PANEL_GetPanelID());
  EXPECT_NE(std::string::npos, out.find(" (Default: ********) "));
  EXPECT_NE(std::string::npos, out.find("Monitor password set.\n"));
  EXPECT_EQ(std::string::npos, out.find("topsecret"));
  EXPECT_EQ(std::string::npos, out.find("deploy-pw"));

  // An empty answer keeps the deployment's default; N confirms it too; P goes back.
  out = ShowPanel(10, "\n", answer, &config);
  EXPECT_STREQ("deploy-pw", config.encoderPassword);
  EXPECT_EQ(11, PANEL_GetPanelID());
  EXPECT_EQ(std::string::npos, out.find("deploy-pw"));
  // On panel 11, "p" moves back to panel 10.
  out = ShowPanel(11, "p\n", answer, &config);
  EXPECT_EQ(10, PANEL_GetPanelID());
}

TEST(QuestionsTest, AnOverlongPasswordNeverSpillsIntoTheNextAnswer) {
  ScratchDir dir(ScratchDir::ENTER);
  CServerConfig config;
  char password_answer[PANEL_ANSWER_SIZE] = "";
  char port_answer[PANEL_ANSWER_SIZE] = "";
  // 100 characters on the monitor password panel, then the port panel's own answer.
  std::string text = std::string(80, 's') + std::string(20, 't') + "\n8554\n";
  // The first line holds 100 characters. The monitor password keeps the first 80, and the 20 't'
  // characters must be dropped with the rest of that line, so that the port panel reads "8554" and
  // not the leftover text.
  FILE* in = fmemopen(&text[0], text.size(), "r");
  INPUT_SetSource(in);
  PANEL_InitPanels();
  capture::CaptureStdout();
  PANEL_SetPanelID(9);
  PANEL_ProcessPanelID(9, password_answer, &config);
  PANEL_SetPanelID(12);
  PANEL_ProcessPanelID(12, port_answer, &config);
  std::string out = capture::GetCapturedStdout();
  INPUT_SetSource(nullptr);
  fclose(in);
  EXPECT_EQ(std::string(80, 's'), config.monitorPassword);
  EXPECT_STREQ("8554", config.listeningPort);
  // The dropped characters are never echoed.
  EXPECT_EQ(std::string::npos, out.find("tt"));
  EXPECT_NE(std::string::npos,
            out.find("Only the first 80 characters of the password were kept.\n"));
  // The overlong password gets only its own message, not the general message for a cut answer.
  EXPECT_EQ(std::string::npos, out.find("Your answer was cut"));
}

// On the customer name panel, "n" and "F" are stored as names. "p" still goes back to panel 2, and
// "h" stays on panel 3 without touching the field.
TEST(QuestionsTest, CustomerNameTakesSingleLettersAsNames) {
  ScratchDir dir(ScratchDir::ENTER);
  CServerConfig config;
  char answer[PANEL_ANSWER_SIZE] = "";
  struct Case {
    const char* input;
    const char* name;
    int next;
  } cases[] = {
      {"n\n", "n", 4}, {"F\n", "F", 4}, {"Acme Media\n", "Acme Media", 4},
      {"\n", "", 4},   {"p\n", "", 2},  {"h\n", "", 3},
  };
  for (const Case& c : cases) {
    // The field is cleared before each case so that a name from the previous case cannot satisfy
    // the expected value.
    CServerConfig::SetField(config.customerName, "");
    ShowPanel(3, c.input, answer, &config);
    EXPECT_STREQ(c.name, config.customerName) << c.input;
    EXPECT_EQ(c.next, PANEL_GetPanelID()) << c.input;
  }
}

// The default directory is a path under the scratch directory that does not exist yet. A relative
// path, "n" and "F" are each refused and leave the panel on 5, and "p" goes back to 4.
TEST(QuestionsTest, InstallDirectoryMustBeAbsoluteAndIsCreatedAtOnce) {
  ScratchDir dir(ScratchDir::ENTER);
  CServerConfig config;
  char answer[PANEL_ANSWER_SIZE] = "";
  const std::string target = dir.path() + "/srv/media";
  CServerConfig::SetField(config.installDirectory, target.c_str());
  struct Case {
    const char* input;
    int next;
  } cases[] = {{"relative/dir\n", 5}, {"n\n", 5}, {"F\n", 5}, {"p\n", 4}};
  for (const Case& c : cases) {
    ShowPanel(5, c.input, answer, &config);
    EXPECT_EQ(c.next, PANEL_GetPanelID()) << c.input;
  }
  // None of the refused answers, nor going back, created the directory.
  EXPECT_FALSE(FileExists(target));
  // The empty answer accepts the shown default and creates it.
  ShowPanel(5, "\n", answer, &config);
  EXPECT_EQ(6, PANEL_GetPanelID());
  EXPECT_TRUE(FileExists(target));
  EXPECT_STREQ(target.c_str(), config.installDirectory);
}

// The port panel takes a number from 1 to 65535; anything else gets the error text of the
// panel (error.ini) and the panel again, with the port as it was.
TEST(QuestionsTest, ThePortIsAPort) {
  ScratchDir dir(ScratchDir::ENTER);
  // error.ini supplies a one-line error text for panel 12, so a rejected answer can be recognised
  // in the output by "Not a port.".
  ASSERT_TRUE(WriteFile("error.ini", "[Error_Pannel_12]\nTotal_Lines=1\nLine_1=Not a port.\n"));
  CServerConfig config;
  char answer[PANEL_ANSWER_SIZE] = "";
  struct Case {
    const char* input;
    const char* port;  // the field afterwards
    int next;
  } cases[] = {
      {"70000\n", "7070", 12}, {"0\n", "7070", 12},
      {"-5\n", "7070", 12},    {"abc\n", "7070", 12},
      {"80a\n", "7070", 12},   {" 80\n", "7070", 12},
      {"65536\n", "7070", 12}, {"99999999999999999999\n", "7070", 12},
      {"1\n", "1", 13},        {"65535\n", "65535", 13},
      {"\n", "65535", 13},     {"n\n", "65535", 13},
      {"p\n", "65535", 11},
  };
  for (const Case& c : cases) {
    std::string out = ShowPanel(12, c.input, answer, &config);
    EXPECT_STREQ(c.port, config.listeningPort) << c.input;
    EXPECT_EQ(c.next, PANEL_GetPanelID()) << c.input;
    // The error text appears exactly when the panel repeats, and the confirmation appears exactly
    // when it advances to 13.
    EXPECT_EQ(c.next == 12, out.find("Not a port.") != std::string::npos) << c.input;
    EXPECT_EQ(c.next == 13, out.find("Port set to: ") != std::string::npos) << c.input;
  }
  EXPECT_EQ(nullptr, QUESTION_CheckPort("8554"));
  // The check itself refuses the empty string, while the panel treats an empty answer as keeping
  // the current port.
  EXPECT_NE(nullptr, QUESTION_CheckPort(""));
}

}  // namespace
