// CServerConfig (see server_config.h).
#include "server_config.h"

#include <cctype>
#include <cstring>

#include "profile.h"
#include "safe_file.h"

// A fixed string of eight characters, so the summary shows the same text whatever the password's
// length.
const char* const CONFIG_PASSWORD_MASK = "********";
const char* const CONFIG_SETUP_FILE = "setup.ini";
const char* const CONFIG_MAIN_SECTION = "Main";
const char* const CONFIG_DEFAULT_PASSWORD_KEY = "DefaultPassword";

namespace {

// One less than CONFIG_TEXT_SIZE (256), the size of the fields the setup.ini strings are read
// into.
const int kSettingReadSize = 255;

// Starting values the constructor puts into fields that setup.ini does not supply.
const char* const kInitialInstallDirectory = "/usr/local/zqserver";
const char* const kInitialPort = "7070";
const char* const kInitialSmartNetworking = "Yes";
const char* const kConfigName = "server.cfg";
const char* const kBackupName = "server.cfg.old";

// Fields shorter than this are taken as not set in the mail lines.
const size_t kMailFieldMinimum = 3;

// True for an empty string too. The unsigned char cast keeps isspace defined for bytes above 127.
bool IsAllBlank(const char* text) {
  for (; *text; ++text)
    if (!isspace(static_cast<unsigned char>(*text))) return false;
  return true;
}

// server.cfg holds the passwords in clear: readable by its owner only, and so is its backup.
const mode_t kConfigMode = 0600;

// Copies the current file to the backup path, replacing an older backup only once the copy
// is complete. A failure is reported and the older backup stays.
void BackUp(const std::string& path, const std::string& backup, FILE* messages) {
  // The last argument is passed through to copy_file as shown. Success returns at once and prints
  // nothing; any error number is printed with strerror after the fixed warning line.
  int error = osrt::copy_file(path.c_str(), backup.c_str(), kConfigMode, false);
  if (error == 0) return;
  fprintf(messages, "Warning: Unable to copy old server.cfg to server.cfg.old!\n");
  fprintf(messages, "%s: %s\n", backup.c_str(), strerror(error));
}

// An empty password shows as nothing rather than the mask, so the summary tells whether a password
// is set but nothing more.
const char* MaskFor(const char* password) { return password[0] ? CONFIG_PASSWORD_MASK : ""; }

// Appends format with one %s filled by value.
void Add(std::string* out, const char* before, const char* value = "", const char* after = "") {
  *out += before;
  *out += value;
  *out += after;
}

}  // namespace

// The other fields keep their in-class initial value "", apart from the three set at the end.
// commercePackage is read only when CommerceCfg is non-zero, so with commerce off it stays "" even
// if setup.ini names a package.
CServerConfig::CServerConfig(const char* setup_file) {
  adInsertionConfigured =
      INI_GetPrivateProfileInt(CONFIG_MAIN_SECTION, "AdInsertionCfg", 0, setup_file);
  commerceConfigured = INI_GetPrivateProfileInt(CONFIG_MAIN_SECTION, "CommerceCfg", 0, setup_file);
  if (commerceConfigured)
    INI_GetPrivateProfileString(CONFIG_MAIN_SECTION, "CommercePackage", "", commercePackage,
                                kSettingReadSize, setup_file);
  char password[CONFIG_TEXT_SIZE];
  INI_GetPrivateProfileString(CONFIG_MAIN_SECTION, CONFIG_DEFAULT_PASSWORD_KEY, "", password,
                              kSettingReadSize, setup_file);
  // A value of only spaces or tabs counts as no default password, so all three password fields
  // start empty.
  if (IsAllBlank(password)) password[0] = '\0';
  SetField(monitorPassword, password);
  SetField(encoderPassword, password);
  SetField(liveFilePassword, password);
  SetField(installDirectory, kInitialInstallDirectory);
  SetField(listeningPort, kInitialPort);
  SetField(smartNetworking, kInitialSmartNetworking);
}

// The value is cut to size - 1 bytes and a terminator is always written. For example, size 4 and
// "8554x" give n = 5, cut to 3, which stores "855". memmove allows value to overlap field. A size
// of 0 writes nothing at all.
void CServerConfig::SetField(char* field, size_t size, const char* value) {
  if (size == 0) return;
  size_t n = strlen(value);
  if (n > size - 1) n = size - 1;
  memmove(field, value, n);
  field[n] = '\0';
}

// Every value line ends with a space before the newline, so an empty field prints as "Label:  ".
// commercePackage and ipBindingList are not printed.
void CServerConfig::PrintDefaults(FILE* out) const {
  fprintf(out, "\n\n");
  fprintf(out, "Platform: %s \n", platform);
  fprintf(out, "Customer name: %s \n", customerName);
  fprintf(out, "Installation directory: %s \n", installDirectory);
  fprintf(out, "Connect Control List: %s \n", connectControlList);
  fprintf(out, "Monitor password: %s \n", MaskFor(monitorPassword));
  fprintf(out, "Live Encoder password: %s \n", MaskFor(encoderPassword));
  fprintf(out, "Live File Archive password: %s \n", MaskFor(liveFilePassword));
  fprintf(out, "Ondra Server listening port: %s \n", listeningPort);
  fprintf(out, "Ondra Server system error messages email address: %s \n", errorMailAddress);
  fprintf(out, "Ondra Server system error messages email server: %s \n", errorMailServer);
  fprintf(out, "Enable Smart Networking: %s \n", smartNetworking);
  fprintf(out, "User ID used to run the server: %s \n", userID);
  fprintf(out, "Group ID used to run the server: %s \n", groupID);
}

std::string CServerConfig::FormatConnectControlList(const char* list) {
  std::string out = "{";
  int commas = 0;
  for (const char* p = list; *p; ++p) {
    if (*p != ',') {
      out += *p;
      continue;
    }
    if (++commas == 2) {
      out += "},{";
      commas = 0;
    } else {
      out += ',';
    }
  }
  out += "}";
  return out;
}

// An empty directory also gets the slash, giving "/server.cfg".
std::string CServerConfig::ConfigPath(const char* name) const {
  std::string path = installDirectory;
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

// The paths below append "/Plugins", "/content" and so on to installDirectory directly, not
// through ConfigPath, so a directory ending in '/' yields "//" in them. Each optional setting
// either writes its line or writes a commented example in the same place. The connect control list
// is the exception: when empty it is left out entirely.
std::string CServerConfig::ServerConfigText() const {
  const char* dir = installDirectory;
  std::string t;
  t += "# Please read the configuration section of the manual\n"
       "# before adding any new entries to this file.\n#\n\n";
  Add(&t, "# Monitor Password\nMonitorPassword ", monitorPassword, "\n\n");
  Add(&t, "# Encoder Password\nEncoderPassword ", encoderPassword, "\n\n");
  Add(&t, "# Livefile Archiver Password\nLiveFilePassword ", liveFilePassword, "\n\n");
  t += "# Log mode (1 is the new style)\nLoggingStyle 1\n\n";
  t += "# Stats mask (3 enables complete stats logging)\nStatsMask 3\n\n";
  // Addresses and hosts of fewer than three characters are treated as unset, and the commented
  // example line is written instead.
  if (strlen(errorMailAddress) >= kMailFieldMinimum)
    Add(&t, "# Mail message user\nMailMessageUser ", errorMailAddress, "\n\n");
  else
    t += "# Mail message user\n# MailMessageUser your_pop_login\n\n";
  if (strlen(errorMailServer) >= kMailFieldMinimum)
    Add(&t, "# Mail host\nMailMessageSMTPHost ", errorMailServer, "\n\n");
  else
    t += "# Mail host\n# MailMessageSMTPHost mail.example.com\n\n";
  t += "# Mail message limit\nMailMessageLimit 2\n\n";
  t += "# Mail message level\nMailMessageLevel INFO\n\n";
  t += "# Mail usage CC\n# MailUsageCC usage-reports@example.com\n\n";
  t += "# Mail usage threshold (percent of server capacity)\n# MailUsageThreshold 90\n\n";
  t += "# Mail usage summary period (hours)\n# MailUsagePeriod 24\n\n";
  if (userID[0]) Add(&t, "# User ID\nUser ", userID, "\n\n");
  if (groupID[0]) Add(&t, "# Group ID\nGroup ", groupID, "\n\n");
  Add(&t, "PluginDirectory ", dir, "/Plugins\n\n");
  Add(&t, "# Base path for URLs\nBasePath ", dir, "/content\n\n");
  Add(&t, "# Filename (not just directory) to which log entries should be appended.\nLogPath ", dir,
      "/logs/zqaccess.log\n\n");
  Add(&t, "# Filename to which error log entries should be appended.\nErrorLogPath ", dir,
      "/logs/zqerror.log\n\n");
  Add(&t, "# Filename holding zqserver process ID\nPidPath ", dir, "/logs/zqserver.pid\n\n");
  Add(&t, "# 7070 is the standard port number.\nXebPort ", listeningPort, "\n\n");
  // Only the first letter is checked, so "Yes", "yes" and "Y" all enable port 80.
  if (smartNetworking[0] == 'Y' || smartNetworking[0] == 'y')
    t += "# Smart Networking port number (80 is recommended)\nHTTPPort 80\n\n";
  else
    t += "# Uncomment the following parameter to enable Smart Networking on port 80.\n"
         "# HTTPPort 80\n\n";
  if (ipBindingList[0])
    Add(&t, "# Attempt to bind to the following IP Addresses.\nIPBindingList [", ipBindingList,
        "]\n\n");
  else
    t += "# Uncomment and fill in the following parameter to specify which IP Address\n"
         "# the server will bind to.\n# IPBindingList [ Insert.IP.Address.Here ]\n\n";
  // The stored list is plain comma-separated text; FormatConnectControlList groups it into braced
  // address,mask pairs.
  if (connectControlList[0])
    Add(&t,
        "# Only accept connections from players at the following IP Addresses.\n"
        "ConnectControlList [",
        FormatConnectControlList(connectControlList).c_str(), "]\n\n");
  t += "# Set maximum number of simultaneous System Manager connections\nMonitorConnections 2\n\n";
  t += "# Set timeout for idle connections\nTimeout 180\n\n\n";
  if (commerceConfigured) {
    t += "###\n### The following parameters apply to the Ondra Server Authentication feature.\n"
         "###\n\n";
    t += "# Set AuthMode to 0 for Player-based authentication or 1\n"
         "# for User-based authentication.\nAuthMode 1\n\n";
    t += "# Set AuthPath to the directory where secure content will be stored.\n"
         "# Note: This path must be relative to the BasePath.\nAuthPath secure\n\n";
    t += "# Uncomment and set AuthRegPrefix to the Keyword used by the CGI script.\n"
         "# AuthRegPrefix register\n\n";
    Add(&t,
        "# Set AuthDBName to the ODBC Data Source Name, mSQL Database Name, or\n"
        "# BASIC database directory.\nAuthDBName ",
        dir, "/commerce/dbdata\n\n");
    t += "# Set AuthDBPlugin to the short plugin name\nAuthDBPlugin qk-ppv-basic\n\n";
    // The realm is customerName as entered; an empty name writes "Realm " followed by three
    // newlines.
    Add(&t, "# Realm is a unique word that will be used in the encryption of passwords.\nRealm ",
        customerName, "\n\n\n");
  }
  if (adInsertionConfigured) {
    t += "###\n### The following parameters apply to the Ondra Server Ad Insertion feature.\n"
         "###\n\n";
    t += "# Uncomment the following to enable ad insertion.\n# AdEnabled True\n\n";
    Add(&t,
        "# Uncomment the following to specify where ad insertion information is logged.\n"
        "# AdLogPath ",
        dir, "/logs/zqad.log\n\n");
    Add(&t,
        "# Uncomment the following to specify the default or custom ad insertion library.\n"
        "# AdPlugin  ",
        dir, "/bin/adlist.so.5.0\n\n");
    t += "# Uncomment the following to specify a default ad insertion type.\n# AdDefaultCfg 1\n\n";
  }
  return t;
}

// The backup is taken before the new file replaces server.cfg, so server.cfg.old holds the
// previous contents. A symbolic link at server.cfg is not copied, only reported. A path that is
// neither kind gets no backup.
int CServerConfig::CreateServerConfig(FILE* messages) const {
  std::string path = ConfigPath(kConfigName);
  std::string backup = ConfigPath(kBackupName);
  osrt::path_kind existing = osrt::lookup_path(path.c_str());
  if (existing == osrt::PATH_LINK)
    fprintf(messages, "Warning: %s is a symbolic link; it is replaced, not written through.\n",
            path.c_str());
  else if (existing == osrt::PATH_OTHER)
    BackUp(path, backup, messages);
  // The outcome depends only on this write: a failed backup has already been reported and does not
  // stop it. On error, the file name and strerror text are printed and 0 is returned.
  int error = osrt::replace_file(path.c_str(), ServerConfigText(), kConfigMode);
  if (error != 0) {
    fprintf(messages, "Unable to write %s: %s\n", path.c_str(), strerror(error));
    return 0;
  }
  return 1;
}
