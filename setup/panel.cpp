// The panel engine (see panel.h).
#include "panel.h"

#include <cstdio>

#include "input.h"
#include "profile.h"
#include "questions.h"
#include "util.h"

// Relative names: the texts are read from the working directory, which main requires to be the
// package directory.
const char* const PANEL_MENU_FILE = "menu.ini";
const char* const PANEL_HELP_FILE = "help.ini";
const char* const PANEL_ERROR_FILE = "error.ini";

namespace {

// Each value indexes kActionHandlers, so the two lists must keep the same order.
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

// The panel state of the run: where the operator is, what the last answer asked for, and the
// handlers and answer buffers of the panels.
struct PanelState {
  int current_panel = 1;
  // Reset to NONE before each handler, set by PANEL_SetPanelCode, and possibly changed by the quit
  // confirmation before it is carried out.
  Action current_action = ACTION_NONE;
  // Read once from setup.ini; 0 when none is set.
  int summary_panel = 0;
  bool finish_requested = false;
  bool quit_requested = false;
  int handler_count = 0;
  // Slot n holds panel n's handler; slot 0 holds none.
  PanelHandler handlers[PANEL_COUNT + 1] = {};
  // Slot n holds panel n's last answer, kept between visits; slot 0 takes the answer of a
  // panel number outside the sequence.
  char answers[PANEL_COUNT + 1][PANEL_ANSWER_SIZE] = {};
};

// The one process-wide instance that every PANEL_ function reads and writes.
PanelState state;

bool IsPanel(int panel) { return panel >= 1 && panel <= PANEL_COUNT; }

// Answer code → action.
struct CodeAction {
  int code;
  Action action;
};
// Searched linearly; a code that matches no entry stays ACTION_NONE, and the same panel is shown
// again.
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
void DoNext(int panel) { PANEL_SetPanelID(panel + 1); }
// On panel 1 the number is unchanged, so panel 1 is shown again.
void DoPrevious(int panel) {
  if (panel >= 2) PANEL_SetPanelID(panel - 1);
}
void DoQuit(int) { state.quit_requested = true; }
void DoFinish(int) { state.finish_requested = true; }
void DoErrorQuit(int panel) {
  DoError(panel);
  state.quit_requested = true;
}
// There is no upper bound: from panel 21 or 22 this passes PANEL_COUNT, which ends the run loop.
void DoSkipForward(int panel) { PANEL_SetPanelID(panel + 2); }
// Clamped at 1, e.g. 13 goes to 11, while 2 and 1 go to 1.
void DoSkipBack(int panel) { PANEL_SetPanelID(panel > 2 ? panel - 2 : 1); }
void DoEndOfInput(int) {
  printf("\n");
  state.quit_requested = true;
}
void DoNothing(int) {}

typedef void (*ActionHandler)(int panel);
// Indexed by Action.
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
  // A missing section or key gives 0 lines; a larger count is cut to PANEL_MAX_TEXT_LINES.
  int count = INI_GetPrivateProfileInt(section, "Total_Lines", 0, file);
  if (count > PANEL_MAX_TEXT_LINES) count = PANEL_MAX_TEXT_LINES;
  for (int i = 1; i <= count; ++i) {
    char key[kEntrySize];
    char line[kTextReadSize + 1];
    UTIL_MakeProfileEntry("Line_", i, key);
    // A key the reader returns 0 for prints nothing, not a blank line; e.g. menu 7 without Line_2
    // prints "First" then "Prompt:".
    if (INI_GetPrivateProfileString(section, key, "", line, kTextReadSize, file) == 0) continue;
    // Only the line numbered count loses its line end; if that key is missing, the line printed
    // before it keeps its own.
    bool newline = !(last_without_newline && i == count);
    printf(newline ? "%s\n" : "%s", line);
  }
}

void AskQuitConfirmation() {
  char scratch[PANEL_ANSWER_SIZE];
  printf("\nAre you sure you want to quit the Ondra Server installation? ");
  // End of input while confirming turns the quit into ACTION_END_OF_INPUT, which also ends the
  // run.
  if (GetInput(scratch) < 0) {
    state.current_action = ACTION_END_OF_INPUT;
    return;
  }
  // Only an answer starting with Y or y keeps ACTION_QUIT; anything else, an empty line included,
  // cancels it and the panel repeats.
  if (scratch[0] != 'Y' && scratch[0] != 'y') state.current_action = ACTION_NONE;
}

}  // namespace

int PANEL_GetPanelID() { return state.current_panel; }
void PANEL_SetPanelID(int panel) { state.current_panel = panel; }
void PANEL_IncPanelID() { ++state.current_panel; }
void PANEL_DecPanelID() { --state.current_panel; }
int PANEL_GetSummaryPanel() { return state.summary_panel; }
int PANEL_ForcedFinished() { return state.finish_requested ? 1 : 0; }
void PANEL_ResetFinish() { state.finish_requested = false; }
int PANEL_ForcedQuit() { return state.quit_requested ? 1 : 0; }

void InitPrompt(PanelHandler handler) {
  if (state.handler_count >= PANEL_COUNT) return;
  ++state.handler_count;
  state.handlers[state.handler_count] = handler;
}

void PANEL_InitPanelsWith(const PanelHandler* handlers, int count) {
  // The summary panel is read here at init, not on each panel.
  state.summary_panel =
      INI_GetPrivateProfileInt(CONFIG_MAIN_SECTION, "SummaryPannel", 0, CONFIG_SETUP_FILE);
  state.finish_requested = false;
  state.quit_requested = false;
  state.current_action = ACTION_NONE;
  state.handler_count = 0;
  // Every slot is cleared first, so panels after count have no handler and show only their menu.
  for (PanelHandler& slot : state.handlers) slot = nullptr;
  for (int i = 0; i < count; ++i) InitPrompt(handlers[i]);
}

void PANEL_InitPanels() { PANEL_InitPanelsWith(QUESTION_Handlers, PANEL_COUNT); }

void PANEL_SetPanelCode(int code, const char*) {
  Action action = ACTION_NONE;
  for (const CodeAction& entry : kCodeActions)
    if (entry.code == code) action = entry.action;
  // Finish counts only from panel 4 on and only when the summary panel is in 1..PANEL_COUNT.
  // Otherwise it becomes NONE, e.g. summary 30 on panel 5 repeats panel 5.
  if (action == ACTION_FINISH && (state.current_panel < 4 || !IsPanel(state.summary_panel)))
    action = ACTION_NONE;
  state.current_action = action;
}

void PrintMenu(int panel) { DoMenu(panel); }

void PrintPrompt(int panel, char* answer, CServerConfig* config) {
  // A handler that reports no code leaves NONE, and the panel is shown again.
  state.current_action = ACTION_NONE;
  if (IsPanel(panel) && state.handlers[panel]) state.handlers[panel](answer, config);
}

void PANEL_DisplayPanelID(int panel, char* answer, CServerConfig* config) {
  PrintMenu(panel);
  // Only the summary panel also prints the record's current values, between its menu and its
  // prompt.
  if (panel == state.summary_panel) config->PrintDefaults();
  PrintPrompt(panel, answer, config);
  // Only a plain quit is confirmed; ANSWER_ERROR_QUIT and end of input end the run without asking.
  if (state.current_action == ACTION_QUIT) AskQuitConfirmation();
}

void PANEL_ProcessPanelID(int panel, char* answer, CServerConfig* config) {
  PANEL_DisplayPanelID(panel, answer, config);
  // The action always applies to the panel that was shown, e.g. DoNext sets that panel + 1.
  kActionHandlers[state.current_action](panel);
  fflush(stdout);
}

void DoMenu(int panel) {
  printf("\n");
  PrintSection("Menu_Pannel_", panel, PANEL_MENU_FILE, true);
}

void DoHelp(int panel) {
  printf("\n");
  PrintSection("Help_Pannel_", panel, PANEL_HELP_FILE, false);
  printf("\n");
  char prompt[kTextReadSize + 1];
  INI_GetPrivateProfileString(CONFIG_MAIN_SECTION, "Prompt1", "", prompt, kTextReadSize,
                              CONFIG_SETUP_FILE);
  printf("\n%s\n", prompt);
  INI_GetPrivateProfileString(CONFIG_MAIN_SECTION, "Prompt2", "", prompt, kTextReadSize,
                              CONFIG_SETUP_FILE);
  printf("%s\n", prompt);
}

void DoError(int panel) {
  printf("\n");
  PrintSection("Error_Pannel_", panel, PANEL_ERROR_FILE, false);
  printf("\n");
}

int PANEL_RunPanels(CServerConfig* config) {
  // Emptied at the start of each run and kept for its whole length, so a revisited panel finds its
  // last answer.
  for (char* answer : state.answers) answer[0] = '\0';
  // The loop ends once the panel number passes PANEL_COUNT or a quit, end of input or error-quit
  // set the quit flag.
  while (PANEL_GetPanelID() <= PANEL_COUNT && !PANEL_ForcedQuit()) {
    if (PANEL_ForcedFinished()) {
      // Finish takes effect on the next turn: the jump happens here, and the flag is cleared so
      // that it fires once.
      PANEL_SetPanelID(state.summary_panel);
      PANEL_ResetFinish();
      continue;
    }
    int panel = PANEL_GetPanelID();
    // Panel numbers outside 1..PANEL_COUNT share slot 0.
    PANEL_ProcessPanelID(panel, state.answers[IsPanel(panel) ? panel : 0], config);
  }
  // 1 whether the run ended by quitting or by passing the last panel.
  return 1;
}
