// The panel engine: the process-wide panel state, the table of panel handlers, the moves
// between panels and the display of each panel's texts from menu.ini, help.ini and error.ini.
//
// A handler reads its panel's answer and reports one answer code with PANEL_SetPanelCode;
// the engine turns the code into a move:
//   'N' next (panel + 1)          'P' previous (panel - 1, nothing on panel 1)
//   'H' help text, same panel     'X' quit, after the operator confirms it
//   'F' finish: jump to the summary panel (from panel 4 on, when a summary panel is set)
//   ANSWER_SKIP_FORWARD panel + 2 ANSWER_SKIP_BACK panel - 2
//   ANSWER_ERROR error text, same panel
//   ANSWER_ERROR_QUIT error text, then the run ends without confirmation
//   INPUT_END_OF_INPUT the run ends as after a confirmed quit
//   anything else: the same panel is shown again.
#ifndef SETUP_PANEL_H
#define SETUP_PANEL_H

#include "server_config.h"

const int PANEL_COUNT = 22;
const int PANEL_ANSWER_SIZE = 256;
// Menu section printed after the licence agreement.
const int PANEL_AGREEMENT_MENU = 900;
// Most text lines of one section that are printed.
const int PANEL_MAX_TEXT_LINES = 1000;

const int ANSWER_NEXT = 'N';
const int ANSWER_PREVIOUS = 'P';
const int ANSWER_HELP = 'H';
const int ANSWER_QUIT = 'X';
const int ANSWER_FINISH = 'F';
const int ANSWER_SKIP_FORWARD = 1001;
const int ANSWER_SKIP_BACK = 1002;
const int ANSWER_ERROR = -1;
const int ANSWER_ERROR_QUIT = -2;

// The text files, opened relative to the working directory.
extern const char* const PANEL_MENU_FILE;   // "menu.ini"
extern const char* const PANEL_HELP_FILE;   // "help.ini"
extern const char* const PANEL_ERROR_FILE;  // "error.ini"

// A panel handler: reads the answer into the panel's buffer (PANEL_ANSWER_SIZE bytes, kept
// between visits), uses and fills the record, and reports exactly one answer code.
typedef void (*PanelHandler)(char* answer, CServerConfig* config);

int PANEL_GetPanelID();
void PANEL_SetPanelID(int panel);
void PANEL_IncPanelID();
void PANEL_DecPanelID();
int PANEL_GetSummaryPanel();
int PANEL_ForcedFinished();
void PANEL_ResetFinish();
int PANEL_ForcedQuit();

// Reads the summary panel (setup.ini, Main/SummaryPannel, default 0), clears the finish and
// quit flags and the current action, and registers the installer's 22 panel handlers.
void PANEL_InitPanels();
// The same with the given handlers (count at most PANEL_COUNT), registered as panels 1 on.
void PANEL_InitPanelsWith(const PanelHandler* handlers, int count);
// Registers the next panel's handler (the first call fills panel 1's slot). Ignored once all
// slots are taken.
void InitPrompt(PanelHandler handler);

// Turns an answer code into the current action (the answer text is not consulted).
void PANEL_SetPanelCode(int code, const char* answer);

// Shows the panel (PANEL_DisplayPanelID), then carries out the current action.
void PANEL_ProcessPanelID(int panel, char* answer, CServerConfig* config);
// Prints the menu, the summary on the summary panel, runs the handler, and asks for the
// confirmation when the handler asked to quit.
void PANEL_DisplayPanelID(int panel, char* answer, CServerConfig* config);

void PrintMenu(int panel);
void PrintPrompt(int panel, char* answer, CServerConfig* config);

// A panel's menu text (its last line is the prompt line and gets no line end), its help
// followed by the setup.ini prompts, and its error text.
void DoMenu(int panel);
void DoHelp(int panel);
void DoError(int panel);

// Runs the panels from the current one until a panel number above PANEL_COUNT is reached or
// the quit flag is set. The answer buffers start empty and are kept for the whole run. Returns the
// exit status, 1.
int PANEL_RunPanels(CServerConfig* config);

#endif
