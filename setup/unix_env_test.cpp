// The installer's system layer through a scripted environment: what it asks of the
// platform, and what it makes of the answers, without touching the machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_env.h"
#include "unix.h"

namespace {

// Puts a FakeEnv under the layer for one test and the system's back afterwards.
struct ScriptedLayer : ::testing::Test {
  FakeEnv env;
  void SetUp() override { UNIX_SetEnv(&env); }
  void TearDown() override { UNIX_SetEnv(nullptr); }
};

TEST_F(ScriptedLayer, ThePortTestAsksTheEnvironmentForTheWebPort) {
  EXPECT_TRUE(UNIX_IsPort80Available());
  env.ports_taken = {80};
  EXPECT_FALSE(UNIX_IsPort80Available());
  EXPECT_TRUE(UNIX_IsPortAvailable(8080));
}

// Programs are named without a shell, a path that could pass for an option is made
// harmless, and a program's failure is the layer's failure.
TEST_F(ScriptedLayer, ProgramsGoThroughTheEnvironment) {
  EXPECT_EQ(0, UNIX_ClearScreen());
  EXPECT_EQ(0, UNIX_ShowFile("-license.txt"));
  const char* tar[] = {"tar", "xvf", "pkg.tar", nullptr};
  env.program_result = -1;
  EXPECT_EQ(-1, UNIX_RunProgram(tar));
  EXPECT_EQ((std::vector<std::string>{"clear", "more ./-license.txt", "tar xvf pkg.tar"}),
            env.programs_run);
}

TEST(UnixLayer, WithoutASettingTheSystemsEnvironmentIsUsed) {
  UNIX_SetEnv(nullptr);
  EXPECT_EQ(Env::Default(), UNIX_GetEnv());
}

}  // namespace
