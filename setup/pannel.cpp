// The panel engine (see pannel.h).
#include "pannel.h"

#include <cstdio>

#include "input.h"
#include "panels.h"
#include "profile.h"
#include "util.h"

// Relative names, read from the working directory.
const char* const PANNEL_MENU_FILE = "menu.ini";
const char* const PANNEL_HELP_FILE = "help.ini";
const char* const PANNEL_ERROR_FILE = "error.ini";

// Has external linkage; slot n holds panel n's handler and slot 0 none. PANNEL_InitPannelsWith
// clears and refills it.
PannelHandler pfnPromptArray[PANNEL_COUNT + 1];

namespace {

// Each value is an index into kActionHandlers; both lists must keep the same order.
enum Action {
  ACTION_NONE,
  ACTION_NEXT,
  ACTION_PREVIOUS,
  ACTION_HELP,
  ACTION_QUIT,
  ACTION_FINISH,
  ACTION_ERROR,
  ACTION_ERROR_QUIT,
  ACTION_SKIP_FORWARD,
  ACTION_SKIP_BACK,
  ACTION_END_OF_INPUT,
};

const int kTextReadSize = 255;
const int kEntrySize = 64;

// The panel state.
int g_current_panel = 1;
// Reset by PrintPrompt before each handler, set by PANNEL_SetPannelCode, and possibly changed by
// the quit confirmation.
Action g_current_action = ACTION_NONE;
// Read from setup.ini at init; when it is not in 1..PANNEL_COUNT, Finish does nothing.
int g_summary_panel = 0;
int g_finish_requested = 0;
int g_quit_requested = 0;
// Number of handlers registered so far; the next InitPrompt fills slot g_handler_count + 1.
int g_handler_count = 0;

bool IsPanel(int panel) { return panel >= 1 && panel <= PANNEL_COUNT; }

// Answer code → action.
struct CodeAction {
  int code;
  Action action;
};
// A code matched by no entry leaves ACTION_NONE, so the panel repeats.
const CodeAction kCodeActions[] = {
    {ANSWER_NEXT, ACTION_NEXT},
    {ANSWER_PREVIOUS, ACTION_PREVIOUS},
    {ANSWER_HELP, ACTION_HELP},
    {ANSWER_QUIT, ACTION_QUIT},
    {ANSWER_FINISH, ACTION_FINISH},
    {ANSWER_SKIP_FORWARD, ACTION_SKIP_FORWARD},
    {ANSWER_SKIP_BACK, ACTION_SKIP_BACK},
    {ANSWER_ERROR, ACTION_ERROR},
    {ANSWER_ERROR_QUIT, ACTION_ERROR_QUIT},
    {INPUT_END_OF_INPUT, ACTION_END_OF_INPUT},
};

// Action → what the engine does after the panel was shown.
void DoNext(int panel) { PANNEL_SetPannelID(panel + 1); }
// Panel 1 has no previous panel, and its number stays unchanged.
void DoPrevious(int panel) {
  if (panel >= 2) PANNEL_SetPannelID(panel - 1);
}
void DoQuit(int) { g_quit_requested = 1; }
void DoFinish(int) { g_finish_requested = 1; }
void DoErrorQuit(int panel) {
  DoError(panel);
  g_quit_requested = 1;
}
// From panel 21 or 22 this passes PANNEL_COUNT and ends the run loop.
void DoSkipForward(int panel) { PANNEL_SetPannelID(panel + 2); }
// E.g. 13 goes to 11, while panels 1 and 2 go to 1.
void DoSkipBack(int panel) { PANNEL_SetPannelID(panel > 2 ? panel - 2 : 1); }
void DoEndOfInput(int) {
  printf("\n");
  g_quit_requested = 1;
}
void DoNothing(int) {}

typedef void (*ActionHandler)(int panel);
const ActionHandler kActionHandlers[] = {
    DoNothing,      // ACTION_NONE
    DoNext,         // ACTION_NEXT
    DoPrevious,     // ACTION_PREVIOUS
    DoHelp,         // ACTION_HELP
    DoQuit,         // ACTION_QUIT
    DoFinish,       // ACTION_FINISH
    DoError,        // ACTION_ERROR
    DoErrorQuit,    // ACTION_ERROR_QUIT
    DoSkipForward,  // ACTION_SKIP_FORWARD
    DoSkipBack,     // ACTION_SKIP_BACK
    DoEndOfInput,   // ACTION_END_OF_INPUT
};

// Prints the lines of section prefix<panel> of file; the last one without its line end when
// last_without_newline is set.
void PrintSection(const char* prefix, int panel, const char* file, bool last_without_newline) {
  char section[kEntrySize];
  UTIL_MakeProfileEntry(prefix, panel, section);
  // Total_Lines missing gives 0, and nothing is printed.
  int count = INI_GetPrivateProfileInt(section, "Total_Lines", 0, file);
  if (count > PANNEL_MAX_TEXT_LINES) count = PANNEL_MAX_TEXT_LINES;
  for (int i = 1; i <= count; ++i) {
    char key[kEntrySize];
    char line[kTextReadSize + 1];
    UTIL_MakeProfileEntry("Line_", i, key);
    // A missing line key is skipped without printing a blank line.
    if (INI_GetPrivateProfileString(section, key, "", line, kTextReadSize, file) == 0) continue;
    bool newline = !(last_without_newline && i == count);
    printf(newline ? "%s\n" : "%s", line);
  }
}

void AskQuitConfirmation() {
  char scratch[PANNEL_ANSWER_SIZE];
  printf("\nAre you sure you want to quit the Ondra Server installation? ");
  // End of input while confirming becomes ACTION_END_OF_INPUT, which prints a line end and ends
  // the run.
  if (GetInput(scratch) < 0) {
    g_current_action = ACTION_END_OF_INPUT;
    return;
  }
  // Anything not starting with Y or y cancels the quit.
  if (scratch[0] != 'Y' && scratch[0] != 'y') g_current_action = ACTION_NONE;
}

}  // namespace

int PANNEL_GetPannelID() { return g_current_panel; }
void PANNEL_SetPannelID(int panel) { g_current_panel = panel; }
void PANNEL_IncPannelID() { ++g_current_panel; }
void PANNEL_DecPannelID() { --g_current_panel; }
int PANNEL_GetSummaryPannel() { return g_summary_panel; }
int PANNEL_ForcedFinished() { return g_finish_requested ? 1 : 0; }
void PANNEL_ResetFinish() { g_finish_requested = 0; }
int PANNEL_ForcedQuit() { return g_quit_requested ? 1 : 0; }

void InitPrompt(PannelHandler handler) {
  // Calls after PANNEL_COUNT handlers are ignored.
  if (g_handler_count >= PANNEL_COUNT) return;
  ++g_handler_count;
  pfnPromptArray[g_handler_count] = handler;
}

void PANNEL_InitPannelsWith(const PannelHandler* handlers, int count) {
  g_summary_panel =
      INI_GetPrivateProfileInt(CONFIG_MAIN_SECTION, "SummaryPannel", 0, CONFIG_SETUP_FILE);
  g_finish_requested = 0;
  g_quit_requested = 0;
  g_current_action = ACTION_NONE;
  g_handler_count = 0;
  // Slots beyond count stay null, so those panels show only their menu.
  for (PannelHandler& slot : pfnPromptArray) slot = nullptr;
  for (int i = 0; i < count; ++i) InitPrompt(handlers[i]);
}

void PANNEL_InitPannels() { PANNEL_InitPannelsWith(QUESTION_Handlers, PANNEL_COUNT); }

void PANNEL_SetPannelCode(int code, const char*) {
  Action action = ACTION_NONE;
  for (const CodeAction& entry : kCodeActions)
    if (entry.code == code) action = entry.action;
  // Finish before panel 4, or without a summary panel in range, becomes NONE.
  if (action == ACTION_FINISH && (g_current_panel < 4 || !IsPanel(g_summary_panel)))
    action = ACTION_NONE;
  g_current_action = action;
}

void PrintMenu(int panel) { DoMenu(panel); }

void PrintPrompt(int panel, char* answer, CServerConfig* config) {
  g_current_action = ACTION_NONE;
  if (IsPanel(panel) && pfnPromptArray[panel]) pfnPromptArray[panel](answer, config);
}

void PANNEL_DisplayPannelID(int panel, char* answer, CServerConfig* config) {
  PrintMenu(panel);
  // The summary panel also prints the record's current values before its prompt.
  if (panel == g_summary_panel) config->PrintDefaults();
  PrintPrompt(panel, answer, config);
  if (g_current_action == ACTION_QUIT) AskQuitConfirmation();
}

void PANNEL_ProcessPannelID(int panel, char* answer, CServerConfig* config) {
  PANNEL_DisplayPannelID(panel, answer, config);
  // The index is a valid Action: g_current_action is only set from kCodeActions, the confirmation
  // or ACTION_NONE.
  kActionHandlers[g_current_action](panel);
  fflush(stdout);
}

void DoMenu(int panel) {
  printf("\n");
  PrintSection("Menu_Pannel_", panel, PANNEL_MENU_FILE, true);
}

void DoHelp(int panel) {
  printf("\n");
  PrintSection("Help_Pannel_", panel, PANNEL_HELP_FILE, false);
  printf("\n");
  char prompt[kTextReadSize + 1];
  INI_GetPrivateProfileString(CONFIG_MAIN_SECTION, "Prompt1", "", prompt, kTextReadSize,
                              CONFIG_SETUP_FILE);
  // A missing Prompt1 or Prompt2 prints an empty line, from the "" default.
  printf("\n%s\n", prompt);
  INI_GetPrivateProfileString(CONFIG_MAIN_SECTION, "Prompt2", "", prompt, kTextReadSize,
                              CONFIG_SETUP_FILE);
  printf("%s\n", prompt);
}

void DoError(int panel) {
  printf("\n");
  PrintSection("Error_Pannel_", panel, PANNEL_ERROR_FILE, false);
  printf("\n");
}

int PANNEL_RunPannels(CServerConfig* config) {
  // Allocated for each run and freed at its end, so answers last between visits only within one
  // run; slot 0 serves numbers outside 1..PANNEL_COUNT.
  char* answers[PANNEL_COUNT + 1];
  for (char*& answer : answers) {
    answer = new char[PANNEL_ANSWER_SIZE];
    answer[0] = '\0';
  }
  while (PANNEL_GetPannelID() <= PANNEL_COUNT && !PANNEL_ForcedQuit()) {
    if (PANNEL_ForcedFinished()) {
      // The jump to the summary panel happens on the turn after Finish, and clearing the flag
      // makes it happen once.
      PANNEL_SetPannelID(g_summary_panel);
      PANNEL_ResetFinish();
      continue;
    }
    int panel = PANNEL_GetPannelID();
    PANNEL_ProcessPannelID(panel, answers[IsPanel(panel) ? panel : 0], config);
  }
  // Every buffer, slot 0 included, is freed here, so a handler must not keep its answer pointer
  // past the run.
  for (char* answer : answers) delete[] answer;
  return 1;
}
