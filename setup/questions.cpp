// The installer's 22 questions (see questions.h).
#include "questions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "answers.h"
#include "input.h"
#include "install.h"
#include "platforms.h"
#include "terminal.h"
#include "unix.h"
#include "util.h"

namespace {

const int kStdin = 0;
const char* const kLicenseFile = "license.txt";
const int kNameSlotSize = 256;
const long kMaxPort = 65535;

// Where a completed installation writes its answers; empty: nowhere.
std::string g_record_file;

void Report(int code, const char* answer) { PANEL_SetPanelCode(code, answer); }

// Reads a free-text answer. At the end of input reports it and returns false.
bool ReadAnswer(char* answer) {
  if (GetInput(answer) >= 0) return true;
  Report(INPUT_END_OF_INPUT, answer);
  return false;
}

bool ReadLargeAnswer(char* answer) {
  if (GetLargeInput(answer) >= 0) return true;
  Report(INPUT_END_OF_INPUT, answer);
  return false;
}

// The navigation letter of the answer, or 0 when it is not one.
int NavigationLetter(const char* answer) {
  return UTIL_IsNavigationLetter(answer) ? UTIL_FirstLetter(answer) : 0;
}

// The leading decimal number of text (leading white space skipped), 0 when there is none.
long LeadingNumber(const char* text) { return strtol(text, nullptr, 10); }

// Panel 1: the platform, chosen among the platform directories present.
void AskPlatform(char* answer, CServerConfig* config) {
  std::vector<std::string> platforms = QUESTION_PresentPlatforms();
  std::vector<const char*> filled;
  filled.reserve(platforms.size());
  for (const std::string& name : platforms) filled.push_back(name.c_str());
  if (filled.empty()) {
    Report(ANSWER_ERROR_QUIT, answer);
    return;
  }
  if (filled.size() == 1) {
    CServerConfig::SetField(config->platform, filled[0]);
    Report(ANSWER_NEXT, answer);
    return;
  }
  printf("\nOndra Server 5.0 Setup\n");
  printf("=====================\n\n");
  for (size_t i = 0; i < filled.size(); ++i) printf("%d. %s\n", static_cast<int>(i + 1), filled[i]);
  printf("\nPlease enter the number corresponding to the platform you would");
  printf("\nlike to setup and press <Enter>: ");
  if (!ReadAnswer(answer)) return;
  long choice = LeadingNumber(answer);
  if (choice < 1 || choice > static_cast<long>(filled.size())) {
    Report(0, answer);
    return;
  }
  CServerConfig::SetField(config->platform, filled[static_cast<size_t>(choice - 1)]);
  Report(ANSWER_NEXT, answer);
}

// Panels 2, 8, 16: the code of the answer as it is.
void AskContinue(char* answer, CServerConfig*) { Report(GetInputCode(answer), answer); }

// Panel 3: the customer name; a single n or f is a name too.
void AskCustomerName(char* answer, CServerConfig* config) {
  int code = GetTextInputCode(answer, 0);
  if (code == INPUT_END_OF_INPUT || code == 'P' || code == 'X' || code == 'H') {
    Report(code, answer);
    return;
  }
  CServerConfig::SetField(config->customerName, answer);
  Report(ANSWER_NEXT, answer);
}

// Panel 4: the licence agreement, shown through the pager; only a single N accepts it.
void AskAgreement(char* answer, CServerConfig* config) {
  if (answer[0]) SetInput(answer);
  int code = GetInputCode(answer);
  if (code != ANSWER_NEXT) {
    Report(code, answer);
    return;
  }
  UNIX_ClearScreen();
  std::string license = std::string(config->platform) + "/" + kLicenseFile;
  UNIX_ShowFile(license.c_str());
  DoMenu(PANEL_AGREEMENT_MENU);
  code = GetInputCode(answer);
  if (code == INPUT_END_OF_INPUT || code == ANSWER_QUIT)
    Report(code, answer);
  else if (code == ANSWER_NEXT && strlen(answer) == 1)
    Report(ANSWER_NEXT, answer);
  else
    Report(ANSWER_ERROR_QUIT, answer);
}

// Panel 5: the installation directory: absolute and usable; its missing directories are
// created at once.
void AskInstallDirectory(char* answer, CServerConfig* config) {
  SetInput(config->installDirectory);
  if (!ReadAnswer(answer)) return;
  int letter = NavigationLetter(answer);
  if (letter == 'N' || letter == 'F') {
    Report(ANSWER_ERROR, answer);
    return;
  }
  if (letter) {
    Report(letter, answer);
    return;
  }
  std::string dir = answer[0] ? answer : config->installDirectory;
  if (QUESTION_CheckInstallDirectory(dir.c_str()) != nullptr) {
    Report(ANSWER_ERROR, answer);
    return;
  }
  UNIX_MakeDirectories(dir.c_str());
  CServerConfig::SetField(config->installDirectory, dir.c_str());
  Report(ANSWER_NEXT, answer);
}

// Panels 6 and 7: an address list; an empty answer clears the list.
void AskList(char* answer, char* list, int (*verify)(const char*)) {
  SetInput(list);
  if (!ReadLargeAnswer(answer)) return;
  if (int letter = NavigationLetter(answer)) {
    Report(letter, answer);
    return;
  }
  if (!verify(answer)) {
    Report(ANSWER_ERROR, answer);
    return;
  }
  CServerConfig::SetField(list, CONFIG_LIST_SIZE, answer);
  Report(ANSWER_NEXT, answer);
}

void AskIPBindingList(char* answer, CServerConfig* config) {
  AskList(answer, config->ipBindingList, VerifyIPBindingList);
}

void AskConnectControlList(char* answer, CServerConfig* config) {
  AskList(answer, config->connectControlList, VerifyConnectControlList);
}

// Panels 9 to 11: a password. It is read without echo on a terminal and never printed: the
// default indicator shows a mask, the confirmation only whether it is set.
void ConfirmPassword(const char* what, const char* value) {
  if (value[0])
    printf("%s password set.\n", what);
  else
    printf("%s password left empty.\n", what);
}

void AskPassword(char* answer, char* value, const char* what) {
  int echo = term_set_echo(kStdin, 0);
  SetInput(value[0] ? CONFIG_PASSWORD_MASK : "");
  int length = GetSecretInput(answer);
  // The rest of an over-long password is dropped: as the next answer it would end up in
  // another field, or be printed by a later confirmation.
  bool cut = INPUT_DropRestOfCutLine();
  if (echo >= 0) term_set_echo(kStdin, echo);
  if (echo == 1) printf("\n");
  if (cut) printf("Only the first %d characters of the password were kept.\n", INPUT_MAX_ANSWER);
  if (length < 0) {
    Report(INPUT_END_OF_INPUT, answer);
    return;
  }
  int letter = NavigationLetter(answer);
  if (letter == 'P' || letter == 'H' || letter == 'X') {
    Report(letter, answer);
    return;
  }
  if (!letter && answer[0]) CServerConfig::SetField(value, CONFIG_TEXT_SIZE, answer);
  ConfirmPassword(what, value);
  Report(letter ? letter : ANSWER_NEXT, answer);
}

void AskMonitorPassword(char* answer, CServerConfig* config) {
  AskPassword(answer, config->monitorPassword, "Monitor");
}
void AskEncoderPassword(char* answer, CServerConfig* config) {
  AskPassword(answer, config->encoderPassword, "Live Encoder");
}
void AskLiveFilePassword(char* answer, CServerConfig* config) {
  AskPassword(answer, config->liveFilePassword, "Live File Archive");
}

// Panels 12 and 14: a plain setting, confirmed with its value.
void AskSetting(char* answer, char* value, const char* confirmation) {
  SetInput(value);
  if (!ReadAnswer(answer)) return;
  int letter = NavigationLetter(answer);
  if (letter == 'P' || letter == 'H' || letter == 'X') {
    Report(letter, answer);
    return;
  }
  if (!letter && answer[0]) CServerConfig::SetField(value, CONFIG_TEXT_SIZE, answer);
  printf(confirmation, value);
  Report(letter ? letter : ANSWER_NEXT, answer);
}

// Panel 12: the port the server listens on; anything but a port number gets the panel's
// error text and the panel again.
void AskPort(char* answer, CServerConfig* config) {
  SetInput(config->listeningPort);
  if (!ReadAnswer(answer)) return;
  int letter = NavigationLetter(answer);
  if (!letter && answer[0] && QUESTION_CheckPort(answer) != nullptr) {
    Report(ANSWER_ERROR, answer);
    return;
  }
  if (letter == 'P' || letter == 'H' || letter == 'X') {
    Report(letter, answer);
    return;
  }
  if (!letter && answer[0]) CServerConfig::SetField(config->listeningPort, answer);
  printf("Port set to: %s\n", config->listeningPort);
  Report(letter ? letter : ANSWER_NEXT, answer);
}

void AskMailServer(char* answer, CServerConfig* config) {
  AskSetting(answer, config->errorMailServer, "Email Server set to: %s\n");
}

// Panel 13: the error-mail address; without one the mail-server panel is skipped.
void AskMailAddress(char* answer, CServerConfig* config) {
  char* address = config->errorMailAddress;
  SetInput(address);
  if (!ReadAnswer(answer)) return;
  int letter = NavigationLetter(answer);
  if (letter == 'P' || letter == 'H' || letter == 'X') {
    Report(letter, answer);
    return;
  }
  if (!letter && answer[0]) CServerConfig::SetField(address, CONFIG_TEXT_SIZE, answer);
  printf("Email Address set to: %s\n", address);
  if (letter == 'F')
    Report(ANSWER_FINISH, answer);
  else
    Report(address[0] ? ANSWER_NEXT : ANSWER_SKIP_FORWARD, answer);
}

// Panel 15: Smart Networking on port 80, possible only while nothing else uses the port.
void AskSmartNetworking(char* answer, CServerConfig* config) {
  SetInput(config->smartNetworking);
  if (!ReadAnswer(answer)) return;
  answer[1] = '\0';
  int c = UTIL_FirstLetter(answer);
  if (answer[0] && !strchr("NPFHXY", c)) {
    Report(ANSWER_ERROR, answer);
    return;
  }
  if (!answer[0] || c == 'Y' || c == 'F') {
    const char* value = QUESTION_SmartNetworkingWanted();
    CServerConfig::SetField(config->smartNetworking, value);
    Report(value[0] == 'Y' ? ANSWER_SKIP_FORWARD : ANSWER_NEXT, answer);
  } else if (c == 'N') {
    CServerConfig::SetField(config->smartNetworking, "No");
    Report(ANSWER_SKIP_FORWARD, answer);
  } else if (c == 'P') {
    Report(strlen(config->errorMailAddress) <= 1 ? ANSWER_SKIP_BACK : ANSWER_PREVIOUS, answer);
  } else {
    Report(c, answer);
  }
}

// Panel 16: the notice that port 80 is in use.
void AskPort80Notice(char* answer, CServerConfig*) {
  printf("\n Enter [N]ext to continue: ");
  Report(GetInputCode(answer), answer);
}

// Panels 17 and 18: the user and group the server runs as.
void AskAccount(char* answer, char* value, const char* confirmation, int previous_code) {
  SetInput(value);
  if (!ReadAnswer(answer)) return;
  if (int letter = NavigationLetter(answer)) {
    Report(letter == 'P' ? previous_code : letter, answer);
    return;
  }
  if (answer[0]) {
    CServerConfig::SetField(value, CONFIG_TEXT_SIZE, answer);
    printf(confirmation, answer);
  }
  Report(ANSWER_NEXT, answer);
}

void AskUserID(char* answer, CServerConfig* config) {
  AskAccount(answer, config->userID, "User ID set to: %s\n", ANSWER_SKIP_BACK);
}

void AskGroupID(char* answer, CServerConfig* config) {
  AskAccount(answer, config->groupID, "Group ID set to: %s\n", ANSWER_PREVIOUS);
}

// Panel 19: the installation itself.
void AskInstall(char* answer, CServerConfig* config) {
  printf("\nEnter [N]ext to begin copying files: ");
  int code = GetInputCode(answer);
  printf("\n");
  if (code != ANSWER_NEXT) {
    Report(code, answer);
    return;
  }
  if (INSTALL_CopyFiles(*config) != 0) {
    Report(ANSWER_ERROR_QUIT, answer);
    return;
  }
  Report(ANSWER_NEXT, answer);
  printf("...creating configuration files...\n");
  config->CreateServerConfig();
  if (config->commerceConfigured) INSTALL_ExtractCommerce(*config);
  if (!g_record_file.empty()) {
    int error = ANSWERS_Record(g_record_file.c_str(), *config);
    fflush(stdout);
    if (error != 0)
      fprintf(stderr, "Unable to record the answers in %s: %s\n", g_record_file.c_str(),
              strerror(error));
  }
}

// Panels 20 and 21: after the installation there is no finishing jump back to the summary.
void AskAfterInstall(char* answer, CServerConfig*) {
  if (answer[0]) SetInput(answer);
  printf("\nEnter [N]ext to continue: ");
  int code = GetInputCode(answer);
  Report(code == ANSWER_FINISH ? ANSWER_ERROR : code, answer);
}

// Panel 22: the last panel; quitting here completes the run like next.
void AskFinal(char* answer, CServerConfig*) {
  if (answer[0]) SetInput(answer);
  int code = GetInputCode(answer);
  if (code == ANSWER_QUIT) code = ANSWER_NEXT;
  Report(code == ANSWER_FINISH ? ANSWER_ERROR : code, answer);
}

// The checks shared by both lists. Counts the dots and commas of a valid-looking text.
bool ScanList(const char* text, int* dots, int* commas) {
  size_t n = strlen(text);
  if (!isdigit(static_cast<unsigned char>(text[0])) ||
      !isdigit(static_cast<unsigned char>(text[n - 1])))
    return false;
  bool after_separator = true;
  *dots = *commas = 0;
  for (const char* p = text; *p; ++p) {
    if (isdigit(static_cast<unsigned char>(*p))) {
      after_separator = false;
    } else if (*p == '.' || *p == ',') {
      if (after_separator) return false;
      after_separator = true;
      ++*(*p == '.' ? dots : commas);
    } else if (*p != ' ') {
      return false;
    }
  }
  return true;
}

}  // namespace

void QUESTION_SetRecordFile(const char* path) { g_record_file = path ? path : ""; }

std::vector<std::string> QUESTION_PresentPlatforms() {
  std::vector<std::string> entries = PLATFORM_ReadEntries();
  int n = static_cast<int>(entries.size());
  std::vector<std::string> present;
  if (n <= 0) return present;
  std::vector<std::string> storage(static_cast<size_t>(n), std::string(kNameSlotSize, '\0'));
  std::vector<char*> slots;
  slots.reserve(storage.size());
  for (std::string& s : storage) slots.push_back(&s[0]);
  UNIX_CheckUnixFlavour(entries, slots.data(), n);
  for (char* slot : slots)
    if (slot[0]) present.emplace_back(slot);
  return present;
}

const char* QUESTION_CheckInstallDirectory(const char* dir) {
  if (dir[0] != '/') return "not an absolute directory (it must start with /)";
  if (!UNIX_WriteAccessExists(dir)) return "not a directory in which files may be created";
  return nullptr;
}

const char* QUESTION_SmartNetworkingWanted() { return UNIX_IsPort80Available() ? "Yes" : "No"; }

const char* QUESTION_CheckPort(const char* text) {
  if (!text[0]) return "no port number";
  long port = 0;
  for (const char* p = text; *p; ++p) {
    if (!isdigit(static_cast<unsigned char>(*p))) return "not a port number (1 to 65535)";
    port = port * 10 + (*p - '0');
    if (port > kMaxPort) return "not a port number (1 to 65535)";
  }
  return port < 1 ? "not a port number (1 to 65535)" : nullptr;
}

int VerifyIPBindingList(const char* text) {
  if (!text) return 0;
  if (!text[0]) return 1;
  int dots, commas;
  if (!ScanList(text, &dots, &commas)) return 0;
  return dots == 3 * (commas + 1) ? 1 : 0;
}

int VerifyConnectControlList(const char* text) {
  if (!text) return 0;
  if (!text[0]) return 1;
  int dots, commas;
  if (!ScanList(text, &dots, &commas)) return 0;
  if (commas % 2 != 1 || dots % 2 != 0) return 0;
  return dots == 3 * (commas + 1) ? 1 : 0;
}

const PanelHandler QUESTION_Handlers[PANEL_COUNT] = {
    AskPlatform,            // 1
    AskContinue,            // 2 welcome
    AskCustomerName,        // 3
    AskAgreement,           // 4
    AskInstallDirectory,    // 5
    AskIPBindingList,       // 6
    AskConnectControlList,  // 7
    AskContinue,            // 8
    AskMonitorPassword,     // 9
    AskEncoderPassword,     // 10
    AskLiveFilePassword,    // 11
    AskPort,                // 12
    AskMailAddress,         // 13
    AskMailServer,          // 14
    AskSmartNetworking,     // 15
    AskPort80Notice,        // 16
    AskUserID,              // 17
    AskGroupID,             // 18
    AskInstall,             // 19
    AskAfterInstall,        // 20
    AskAfterInstall,        // 21
    AskFinal,               // 22
};
