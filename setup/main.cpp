// ossetup: the console installer. Run from the directory of the installation package; it
// asks the installation settings panel by panel, installs the files and writes server.cfg.
#include <cstdio>

#include "log.h"
#include "panel.h"
#include "proc.h"
#include "server_config.h"
#include "unix.h"

int main(int, char** argv) {
  osrt::progname = osrt::getprogname(argv[0]);
  // One byte at a time: what follows an answer stays unread for the next one.
  setvbuf(stdin, nullptr, _IONBF, 0);
  UNIX_ClearScreen();
  CServerConfig* config = new CServerConfig();
  PANEL_SetPanelID(1);
  PANEL_InitPanels();
  int status = PANEL_RunPanels(config);
  delete config;
  fflush(stdout);
  return status;
}
