// CServerConfig: every setting the installer collects, the settings summary and the writer of
// the server's configuration file server.cfg.
#ifndef SETUP_SERVER_CONFIG_H
#define SETUP_SERVER_CONFIG_H

#include <cstddef>
#include <cstdio>
#include <string>

const int CONFIG_TEXT_SIZE = 256;
const int CONFIG_LIST_SIZE = 1024;

// Shown in place of a password that is set (default indicators, summary). The same for every
// password, so that it tells nothing about the value.
extern const char* const CONFIG_PASSWORD_MASK;

// setup.ini, section "Main": the keys read at start.
extern const char* const CONFIG_SETUP_FILE;    // "setup.ini"
extern const char* const CONFIG_MAIN_SECTION;  // "Main"
// Key of the deployment's default monitor, encoder and archive password. A missing key, or a
// value of white space only, leaves the password fields empty.
extern const char* const CONFIG_DEFAULT_PASSWORD_KEY;  // "DefaultPassword"

class CServerConfig {
 public:
  // Reads AdInsertionCfg, CommerceCfg, CommercePackage (only with commerce) and the default
  // password from section Main of setup_file; everything else takes its initial value.
  explicit CServerConfig(const char* setup_file = CONFIG_SETUP_FILE);

  // Prints the settings summary to out. Passwords appear only as CONFIG_PASSWORD_MASK (nothing
  // when empty); the IP binding list is not part of it.
  void PrintDefaults(FILE* out = stdout) const;

  // Writes server.cfg into the installation directory, readable and writable by its owner
  // only. An existing file is first copied to server.cfg.old (same mode); the older backup is
  // replaced only by a complete copy, and a failed copy prints a warning with its reason and
  // the file is still written. The new file is written beside the old one, synced and renamed
  // over it, so server.cfg is always either the old file or the new one; a link standing at
  // server.cfg is replaced (with a warning), never written through. Returns 1 when the file
  // was written, 0 when it could not be (a line naming the file and the reason is printed,
  // and the previous file is left as it was). Warnings and reasons go to messages.
  int CreateServerConfig(FILE* messages = stdout) const;

  // The text CreateServerConfig writes.
  std::string ServerConfigText() const;

  // "a,b,c,d" (address, mask, ...) as "{a,b},{c,d}"; "" gives "{}".
  static std::string FormatConnectControlList(const char* list);

  // Copies value into a field of the given size, cut to fit and terminated.
  static void SetField(char* field, size_t size, const char* value);
  template <size_t N>
  static void SetField(char (&field)[N], const char* value) {
    SetField(field, N, value);
  }

  // Path of server.cfg (name "server.cfg") or of its backup (name "server.cfg.old") in the
  // installation directory: "<dir>/<name>", or "<dir><name>" when dir already ends in '/'.
  std::string ConfigPath(const char* name) const;

  int adInsertionConfigured = 0;
  int commerceConfigured = 0;
  char commercePackage[CONFIG_TEXT_SIZE] = "";
  char platform[CONFIG_TEXT_SIZE] = "";
  char customerName[CONFIG_TEXT_SIZE] = "";
  char installDirectory[CONFIG_TEXT_SIZE] = "";
  char ipBindingList[CONFIG_LIST_SIZE] = "";
  char connectControlList[CONFIG_LIST_SIZE] = "";
  char monitorPassword[CONFIG_TEXT_SIZE] = "";
  char encoderPassword[CONFIG_TEXT_SIZE] = "";
  char liveFilePassword[CONFIG_TEXT_SIZE] = "";
  char listeningPort[CONFIG_TEXT_SIZE] = "";
  char errorMailAddress[CONFIG_TEXT_SIZE] = "";
  char errorMailServer[CONFIG_TEXT_SIZE] = "";
  char smartNetworking[CONFIG_TEXT_SIZE] = "";
  char userID[CONFIG_TEXT_SIZE] = "";
  char groupID[CONFIG_TEXT_SIZE] = "";
};

#endif
