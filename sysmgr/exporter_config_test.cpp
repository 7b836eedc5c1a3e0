/*
 * Exercises LoadTargetsFile and LoadWebConfig on files written into a ScratchDir. Each suite first
 * loads a file that should be accepted and checks the parsed fields. It then walks a table of
 * refused texts, each paired with a fragment the error must contain, so that messages keep naming
 * the file, line or key at fault. For the targets file each refusal must also leave the caller's
 * vector untouched.
 */
#include "exporter_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proc_probe.h"
#include "scratch_dir.h"

namespace {

// A bcrypt hash of "secret" (cost 4).
const char kHash[] = "$2b$04$iooNAaKBpH3oNuIjpwx.T.Cm6XxZBa0ms5u4DbIr7qgrWLEkUg5bK";

// Writes a password file and sets its mode. The default 0600 is owner-only, which loading
// requires: the 0644 case below is refused as too open.
std::string PasswordFile(const ScratchDir& dir, const std::string& name, const char* text,
                         int mode = 0600) {
  std::string path = dir.write(name, text);
  SetFileMode(path, mode);
  return path;
}

// east.pw is named relative to the targets file and west.pw by absolute path, so both lookups are
// covered. One trailing newline is dropped, so "e-pw\n" gives "e-pw". "[::1]" with no port loses
// its brackets and gets the default 7070.
TEST(TargetsFile, ReadsTargetsWithTheirPasswords) {
  ScratchDir dir;
  PasswordFile(dir, "east.pw", "e-pw\n");
  std::string west = PasswordFile(dir, "west.pw", "w-pw");
  std::string path = dir.write("targets.yml",
                               "targets:\n"
                               "  - name: east\n"
                               "    address: 10.0.0.1:7071\n"
                               "    password_file: east.pw\n"  // beside the targets file
                               "  - name: west\n"
                               "    address: \"[::1]\"\n"
                               "    password_file: " +
                                   west + "\n");
  std::vector<ClusterTarget> targets;
  std::string error;
  ASSERT_EQ(0, LoadTargetsFile(path, targets, error)) << error;
  ASSERT_EQ(2u, targets.size());
  EXPECT_EQ("east", targets[0].name);
  EXPECT_EQ("10.0.0.1", targets[0].host);
  EXPECT_EQ(7071, targets[0].port);
  EXPECT_EQ("e-pw", targets[0].password);
  EXPECT_EQ("::1", targets[1].host);
  EXPECT_EQ(7070, targets[1].port);
  EXPECT_EQ("w-pw", targets[1].password);

  // No targets at all is a valid (empty) set.
  ASSERT_EQ(0, LoadTargetsFile(dir.write("none.yml", "targets: []\n"), targets, error)) << error;
  // targets still held two entries here, so an empty result shows that a successful load replaces
  // the vector rather than appending to it.
  EXPECT_TRUE(targets.empty());
}

TEST(TargetsFile, RefusedFilesSayWhereAndLeaveTheTargets) {
  ScratchDir dir;
  PasswordFile(dir, "ok.pw", "pw");
  PasswordFile(dir, "open.pw", "pw", 0644);
  const std::string ok = "    address: h:1\n    password_file: ok.pw\n";
  const struct {
    std::string text;
    const char* error_part;
  } kCases[] = {
      {"targets:\n  - name: [east\n", "targets.yml:3: does not parse"},
      {"targets:\n  - name: a\n" + ok + "    color: red\n",
       ":5: unknown key \"color\" in a target"},
      {"target:\n  - name: a\n" + ok, ":1: unknown key \"target\""},
      {"targets:\n  - name: a\n" + ok + "    \"co\\elor\": red\n",
       "unknown key \"co\\x1Blor\" in a target"},  // control bytes shown, never sent raw
      {"targets:\n  - name: a\n    address: h:1\n", "a target without password_file"},
      {"targets:\n  - name: a\n    address: h:x\n    password_file: ok.pw\n", "bad address"},
      {"targets:\n  - name: a\n    address: h:1\n    password_file: open.pw\n",
       "permissions 0644 are too open"},
      {"targets:\n  - name: a\n    address: h:1\n    password_file: gone.pw\n",
       "No such file or directory"},
      {"targets:\n  - name: a\n" + ok + "  - name: a\n" + ok, "target \"a\" named twice"},
      {"targets: 3\n", "must be a list"},
      {"targets:\n  - name: a\n    address: \"[::1\"\n    password_file: ok.pw\n", "bad address"},
      {"", "empty"},
  };
  for (const auto& c : kCases) {
    // One placeholder target, so a refused load must leave the size at 1.
    std::vector<ClusterTarget> targets = {ClusterTarget()};
    std::string error;
    EXPECT_EQ(-1, LoadTargetsFile(dir.write("targets.yml", c.text), targets, error)) << c.text;
    EXPECT_NE(std::string::npos, error.find(c.error_part)) << c.text << "\n" << error;
    EXPECT_EQ(1u, targets.size()) << c.text;
  }
  std::vector<ClusterTarget> targets;
  std::string error;
  // kConfigFileMax + 1 bytes of '#' would parse as a single comment line, so only the size limit
  // can refuse this file.
  EXPECT_EQ(-1, LoadTargetsFile(dir.write("big.yml", std::string(kConfigFileMax + 1, '#')), targets,
                                error));
  EXPECT_NE(std::string::npos, error.find("longer than")) << error;
}

TEST(WebConfigFile, ReadsTlsAndUsers) {
  ScratchDir dir;
  dir.write("s.crt", "x");
  dir.write("s.key", "x");
  dir.write("ca.crt", "x");
  std::string path =
      dir.write("web.yml", std::string("tls_server_config:\n"
                                       "  cert_file: s.crt\n"
                                       "  key_file: s.key\n"
                                       "  client_auth_type: VerifyClientCertIfGiven\n"
                                       "  client_ca_file: ca.crt\n"
                                       "  min_version: TLS13\n"
                                       "basic_auth_users:\n"
                                       "  prometheus: ") +
                               kHash + "\n");
  WebConfig c;
  std::string error;
  ASSERT_EQ(0, LoadWebConfig(path, c, error)) << error;
  EXPECT_TRUE(c.tls);
  // Relative paths come back joined to the web file's folder: s.crt becomes dir.path() + "/s.crt".
  EXPECT_EQ(dir.path() + "/s.crt", c.cert_file);
  EXPECT_EQ(dir.path() + "/ca.crt", c.client_ca_file);
  EXPECT_EQ("TLS13", c.min_version);
  EXPECT_EQ(kHash, c.users["prometheus"]);

  WebConfig empty;
  // Unlike the targets file, where empty text is refused, an empty web file is valid and asks for
  // neither TLS nor users.
  ASSERT_EQ(0, LoadWebConfig(dir.write("empty.yml", ""), empty, error)) << error;
  EXPECT_FALSE(empty.tls);
  EXPECT_TRUE(empty.users.empty());
}

TEST(WebConfigFile, RefusedFilesNameTheKeyOrLine) {
  ScratchDir dir;
  dir.write("s.crt", "x");
  dir.write("s.key", "x");
  const std::string tls = "tls_server_config:\n  cert_file: s.crt\n  key_file: s.key\n";
  const struct {
    std::string text;
    const char* error_part;
  } kCases[] = {
      {"basic_auth_users: {a: b\n", "web.yml:2: does not parse"},
      {"tls_config:\n  cert_file: s.crt\n", "unknown key \"tls_config\""},
      {tls + "  cipher_suites: [x]\n", "unknown key \"cipher_suites\" in tls_server_config"},
      {"tls_server_config:\n  cert_file: gone.crt\n  key_file: s.key\n", "cert_file " /* path */},
      {"tls_server_config:\n  key_file: s.key\n", "without cert_file"},
      {tls + "  client_auth_type: RequireAndVerifyClientCert\n", "needs client_ca_file"},
      {tls + "  client_auth_type: Sometimes\n", "client_auth_type \"Sometimes\""},
      {tls + "  min_version: SSL3\n", "min_version \"SSL3\""},
      {"basic_auth_users:\n  alice: plain-password\n", "the hash of \"alice\" is not a bcrypt"},
      {"basic_auth_users:\n  alice: $1$abc$abcdefghijklmnopqrstuv\n", "not a bcrypt"},
      {"basic_auth_users: [alice]\n", "basic_auth_users must map"},
  };
  // Each case gets a fresh WebConfig because the state of config after a refusal is not checked
  // here. The gone.crt case only requires "cert_file " followed by the path in the message.
  for (const auto& c : kCases) {
    WebConfig config;
    std::string error;
    EXPECT_EQ(-1, LoadWebConfig(dir.write("web.yml", c.text), config, error)) << c.text;
    EXPECT_NE(std::string::npos, error.find(c.error_part)) << c.text << "\n" << error;
  }
}

}  // namespace
