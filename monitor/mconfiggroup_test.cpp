/*
 * Checks that MConfigGroup walks its variables by name ignoring case, with equal names in order of
 * arrival, that FindByName gives the first such match or null, and that DeleteAll empties it.
 */
#include "mconfiggroup.h"

#include <gtest/gtest.h>

#include <string>

#include "config_error.h"
#include "config_var.h"

namespace {

Config_var* Named(const char* name) {
  Config_var* v = new Config_var;
  delete v->set_name(name);
  return v;
}

}  // namespace

TEST(MConfigGroupTest, KeepsNamesSortedIgnoringCase) {
  MConfigGroup g;
  Config_var* first_b = Named("beta");
  for (Config_var* v : {first_b, Named("Alpha"), Named("gamma"), Named("BETA")}) g.Add(v);
  std::string order;
  void* pos;
  for (g.First(pos); pos; g.Next(pos)) order += std::string(g.GetVarAt(pos)->name()) + " ";
  EXPECT_EQ("Alpha beta BETA gamma ", order);
  EXPECT_STREQ("Alpha", g.FindByName("ALPHA")->name());
  // "beta" arrived before "BETA", so the first match in walking order is first_b.
  EXPECT_EQ(first_b, g.FindByName("Beta"));
  EXPECT_EQ(nullptr, g.FindByName("delta"));
  EXPECT_EQ(4, g.Number());
  g.DeleteAll();
  EXPECT_EQ(0, g.Number());
}
