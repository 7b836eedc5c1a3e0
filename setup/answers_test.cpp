#include "answers.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_env.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "unix.h"

namespace {

// A package in the working directory with the platform directories named, and a scripted
// environment for the port test.
struct AnswersTest : ::testing::Test {
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    UNIX_SetEnv(&env);
    Package({"linux"});
  }
  void TearDown() override { UNIX_SetEnv(nullptr); }
  void Package(const std::vector<std::string>& platforms) {
    std::string ini = "[Platforms]\nFlavours=" + std::to_string(platforms.size()) + "\n";
    for (size_t i = 0; i < platforms.size(); ++i) {
      ini += "Flavour_" + std::to_string(i + 1) + "=" + platforms[i] + "\n";
      run_program("mkdir", {"-p", platforms[i]});
    }
    ASSERT_TRUE(WriteFile("setup.ini", ini));
  }
  std::string Required() const {
    return "accept_license=yes\ninstall_dir=" + dir.path() +
           "/srv\nmonitor_password=m\n"
           "encoder_password=e\narchive_password=a\n";
  }
  ScratchDir dir{ScratchDir::ENTER};
  FakeEnv env;
};

// What a record writes reads back to the same settings, escapes included.
TEST_F(AnswersTest, ARecordReadsBackToTheSameSettings) {
  CServerConfig config;
  CServerConfig::SetField(config.platform, "linux");
  CServerConfig::SetField(config.customerName, "Acme\\Media #1 = best");
  std::string inst = dir.path() + "/srv";
  CServerConfig::SetField(config.installDirectory, inst.c_str());
  CServerConfig::SetField(config.connectControlList, "1.2.3.4,255.0.0.0");
  CServerConfig::SetField(config.monitorPassword, "p=w\\n");
  CServerConfig::SetField(config.listeningPort, "8554");
  CServerConfig::SetField(config.smartNetworking, "No");
  CServerConfig::SetField(config.userID, "nobody");
  std::string text = ANSWERS_Format(config);
  EXPECT_NE(std::string::npos, text.find("\ncustomer_name = Acme\\\\Media #1 = best\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\nmonitor_password = p=w\\\\n\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\nencoder_password =\n")) << text;
  CServerConfig back;
  std::string error;
  ASSERT_EQ(0, ANSWERS_Apply(text, "rec", &back, &error)) << error;
  EXPECT_EQ(config.ServerConfigText(), back.ServerConfigText());
  EXPECT_STREQ("Acme\\Media #1 = best", back.customerName);
  EXPECT_STREQ("p=w\\n", back.monitorPassword);
  EXPECT_EQ(text, ANSWERS_Format(back));
}

// A missing key takes the panel's default: the one platform, port 7070, and Smart
// Networking when port 80 is free (as an empty answer to its question).
TEST_F(AnswersTest, MissingKeysTakeThePanelsDefaults) {
  CServerConfig config;
  std::string error;
  ASSERT_EQ(0, ANSWERS_Apply(Required(), "a", &config, &error)) << error;
  EXPECT_STREQ("linux", config.platform);
  EXPECT_STREQ("7070", config.listeningPort);
  EXPECT_STREQ("Yes", config.smartNetworking);
  env.ports_taken = {80};
  CServerConfig taken;
  ASSERT_EQ(0, ANSWERS_Apply(Required(), "a", &taken, &error)) << error;
  EXPECT_STREQ("No", taken.smartNetworking);
  ASSERT_EQ(0, ANSWERS_Apply(Required() + "smart_networking = yes\n", "a", &taken, &error));
  EXPECT_STREQ("No", taken.smartNetworking);

  // With two platforms present the platform must be named.
  Package({"linux", "bsd"});
  CServerConfig two;
  EXPECT_EQ(-1, ANSWERS_Apply(Required(), "a", &two, &error));
  EXPECT_EQ("a: platform: missing, and the package holds several platforms", error);
  ASSERT_EQ(0, ANSWERS_Apply(Required() + "platform=bsd\n", "a", &two, &error)) << error;
  EXPECT_STREQ("bsd", two.platform);
}

}  // namespace
