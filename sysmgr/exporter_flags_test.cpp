/*
 * Tests ParseExporterFlags on argument vectors built from word lists, and checks that the help
 * text names each flag and the defaults.
 */
#include "exporter_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds writable copies of the words because the parser zeroes the -p value in place. argv ends
// with nullptr as a real argument vector does, and argc leaves that terminator out. The pointers
// stay valid because text is not resized after they are taken.
struct Args {
  explicit Args(const std::vector<std::string>& words) : text(words) {
    for (std::string& w : text) argv.push_back(&w[0]);
    argv.push_back(nullptr);
  }
  int argc() const { return (int)argv.size() - 1; }
  std::vector<std::string> text;
  std::vector<char*> argv;
};

int Parse(const std::vector<std::string>& words, ExporterFlags& flags, std::string& error) {
  Args a(words);
  return ParseExporterFlags(a.argc(), a.argv.data(), flags, error);
}

TEST(ExporterFlags, ListenAddressForms) {
  const struct {
    const char* value;
    const char* host;
    int port;
  } kCases[] = {
      {"127.0.0.1:9470", "127.0.0.1", 9470},
      {":9470", "::", 9470},  // every interface
      {"[::1]:0", "::1", 0},
      {"9100", "127.0.0.1", 9100},  // loopback unless told otherwise
      {"example.net:80", "example.net", 80},
  };
  for (const auto& c : kCases) {
    // Each form is tried both joined with '=' and as the next argument. The operand "host" is
    // given because parsing refuses a command line with no cluster.
    for (bool joined : {true, false}) {
      ExporterFlags f;
      std::string error;
      std::vector<std::string> words = {"ossm-exporter", "host"};
      if (joined) {
        words.push_back(std::string("--web.listen-address=") + c.value);
      } else {
        words.push_back("--web.listen-address");
        words.push_back(c.value);
      }
      ASSERT_EQ(0, Parse(words, f, error)) << c.value << ": " << error;
      ASSERT_EQ(1u, f.listen.size()) << c.value;
      EXPECT_EQ(c.host, f.listen[0].host) << c.value;
      EXPECT_EQ(c.port, f.listen[0].port) << c.value;
      EXPECT_EQ("host", f.target) << c.value;
    }
  }
}

TEST(ExporterFlags, RepeatedAddressesAndOtherFlags) {
  ExporterFlags f;
  std::string error;
  Args a({"ossm-exporter", "--web.listen-address=127.0.0.1:1", "--web.listen-address=[::1]:2",
          "--web.telemetry-path=/m", "--web.config.file", "web.yml", "-p", "secret", "-k", "h:7"});
  ASSERT_EQ(0, ParseExporterFlags(a.argc(), a.argv.data(), f, error)) << error;
  ASSERT_EQ(2u, f.listen.size());
  EXPECT_EQ("::1", f.listen[1].host);
  EXPECT_EQ("/m", f.telemetry_path);
  EXPECT_EQ("web.yml", f.web_config_file);
  EXPECT_EQ("secret", f.password);
  // "secret" is six bytes, so the argv word at index 7 must now be six NUL bytes: zeroed, not
  // shortened.
  EXPECT_EQ(std::string(6, '\0'), a.text[7]) << "the password leaves the process table";
  EXPECT_TRUE(f.dns_lookups);
  EXPECT_EQ("h:7", f.target);
}

TEST(ExporterFlags, Refused) {
  const struct {
    std::vector<std::string> words;
    const char* error_part;
  } kCases[] = {
      {{"e"}, "no cluster to watch"},
      {{"e", "a", "b"}, "more than one cluster"},
      {{"e", "--config.file=t.yml", "a"}, "not both"},
      {{"e", "--config.file=t.yml", "-p", "x"}, "own password_file"},
      {{"e", "--bogus", "a"}, "unknown flag --bogus"},
      {{"e", "a", "--web.listen-address"}, "needs a value"},
      {{"e", "a", "--web.listen-address=[::1]"}, "bad --web.listen-address"},
      {{"e", "a", "--web.listen-address=h:99999"}, "bad --web.listen-address"},
      {{"e", "a", "--web.telemetry-path=metrics"}, "bad --web.telemetry-path"},
      {{"e", "a", "--web.telemetry-path=/"}, "bad --web.telemetry-path"},
      {{"e", "a", "--web.telemetry-path=/probe"}, "bad --web.telemetry-path"},
  };
  // Each case must fail with an error that contains its fragment. h:99999 and a bracketed [::1]
  // without a port must both be refused by the address check, while a bare 9100 passes in
  // ListenAddressForms.
  for (const auto& c : kCases) {
    ExporterFlags f;
    std::string error;
    EXPECT_EQ(-1, Parse(c.words, f, error)) << c.words.back();
    EXPECT_NE(std::string::npos, error.find(c.error_part)) << c.words.back() << ": " << error;
  }
}

TEST(ExporterFlags, HelpNamesEveryFlagAndTheDefaults) {
  // Flag names are searched for with their trailing '=' to confirm the NAME=VALUE form that
  // ExporterHelp prints.
  std::string help = ExporterHelp("ossm-exporter");
  for (const char* part :
       {"--web.listen-address=", "--web.telemetry-path=", "--web.config.file=", "--config.file=",
        "--password-file=", "--version", "127.0.0.1:9470", "loopback", "/probe?target=NAME"})
    EXPECT_NE(std::string::npos, help.find(part)) << part;
}

}  // namespace
