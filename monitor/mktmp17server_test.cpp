#include "mktmp17server.h"

#include <gtest/gtest.h>

#include <string>

#include "config_type.h"
#include "config_var.h"
#include "ktmp2message.h"
#include "ktmp2parser.h"
#include "mconfiggroup.h"
#include "message_builder.h"
#include "mfake_io.h"
#include "mmonitor.h"
#include "mresult.h"

namespace {

using msg::Long;
using msg::Short;
using msg::Str;
std::string Reply(int version) { return "XEB" + Short(version) + Long(0); }

Config_var* IntVar(const char* name, int value) {
  Config_var* v = new Config_var(Config_int_type::instance());
  v->set_name(name);
  unsigned char bytes[2] = {(unsigned char)(value >> 8), (unsigned char)value};
  v->set_value(bytes, 2);
  return v;
}

Config_var* StringVar(const char* name, const std::string& text) {
  Config_var* v = new Config_var(Config_string_type::instance());
  v->set_name(name);
  v->set_value(text.c_str(), text.size() + 1);
  return v;
}

// A protocol-2 message with these variables, as the server sends them after 't'.
std::string Transfer(int opcode, Config_var* a, Config_var* b) {
  KTMP2Message m;
  m.set_opcode(opcode);
  m.set_long_length(1);
  m.add_fill(2);
  m.add_config_var(a);
  m.add_config_var(b);
  m.write_length_to_header();
  unsigned char* bytes = m.message();
  delete a;
  delete b;
  return std::string(reinterpret_cast<char*>(bytes), m.length());
}

// A protocol-1 session that meets a version-7 server and is turned into a 1.7 session,
// registered with a manager as ConnectToServer does.
struct Legacy17 : ::testing::Test {
  MMonitor manager;
  MemoryIO* io = new MemoryIO;
  MKTMP17Server* s = nullptr;
  void SetUp() override {
    MKTMP1Server* first = new MKTMP1Server("host", 7070, "pw");
    ASSERT_EQ(MR_OK, first->Attach(io));
    // Bytes behind the reply are already buffered when the session changes class.
    io->Push(Reply(7) + "c" + Short(5) + Str("abc"));
    ASSERT_EQ(MR_VERSION_7, first->GetAndProcessMessage());
    s = new MKTMP17Server(first);
    delete first;  // must leave the connection open
    s->SetMonitor(&manager);
    manager.AddServer(s);
    io->Written().clear();
  }
  int Pump(int steps = 200) {
    for (int i = 0; i < steps; i++) {
      int rc = s->GetAndProcessMessage();
      if (rc != 0) return rc;
    }
    return 0;
  }
};

TEST_F(Legacy17, TakesOverTheConnectionAndTheModel) {
  EXPECT_EQ(MCT_KTMP17, s->GetClassType());
  EXPECT_EQ(MS_READY, s->GetState());
  EXPECT_EQ(0.0f, s->GetProtocolVersion());
  EXPECT_EQ(RS1_HEADER, s->GetReceiveState());
  EXPECT_TRUE(s->IsConnected());
  EXPECT_STREQ("pw", s->GetPassword());
  ASSERT_NE(nullptr, s->GetConfigVars());
  EXPECT_EQ(0, s->GetConfigVars()->Number());
  EXPECT_EQ(MR_OK, Pump());
  ASSERT_NE(nullptr, s->GetClients()->FindWithID(5));
  EXPECT_STREQ("abc", s->GetClients()->FindWithID(5)->GetDomainName());
  EXPECT_EQ(1ul, s->GetNumOfClients());
  // A protocol-1.7 server is a root at level 0 of the cluster tree.
  EXPECT_EQ(MR_OK, manager.UpdateServerTree());
  EXPECT_EQ(0, s->GetTreeLevel());
}

TEST_F(Legacy17, ConfigurationTransferFillsTheGroup) {
  EXPECT_EQ(MR_OK, s->RequestConfig());
  EXPECT_EQ("t", io->Written());
  EXPECT_EQ(MS_UPDATING, s->GetState());
  io->Push("t" + Transfer(0x2001, IntVar("max", 10), StringVar("Name", "sim")) + "p" + Short(4));
  EXPECT_EQ(MR_OK, Pump());
  EXPECT_EQ(MS_READY, s->GetState());
  MConfigGroup* g = s->GetConfigVars();
  ASSERT_EQ(2, g->Number());
  Config_var* max = g->FindByName("MAX");
  ASSERT_NE(nullptr, max);
  EXPECT_EQ(std::string("\0\x0a", 2), std::string((char*)max->value(), max->size()));
  EXPECT_NE(nullptr, g->FindByName("name"));
  EXPECT_EQ(4ul, s->GetPeakNumber());  // back to reading kind bytes
  // A new listing replaces the variables rather than piling copies up.
  EXPECT_EQ(MR_OK, s->RequestConfig());
  EXPECT_EQ(0, g->Number());
  io->Push("t" + Transfer(0x2001, IntVar("max", 11), StringVar("Name", "sim")));
  EXPECT_EQ(MR_OK, Pump());
  EXPECT_EQ(2, g->Number());
}

TEST_F(Legacy17, OtherChannelMessagesAreSkipped) {
  io->Push("t" + Transfer(0x2005, IntVar("a", 1), IntVar("b", 2)) + "t" + Short(0x2001) + Short(0) +
           "p" + Short(3));
  EXPECT_EQ(MR_OK, Pump());
  EXPECT_EQ(0, s->GetConfigVars()->Number());
  EXPECT_EQ(3ul, s->GetPeakNumber());
  EXPECT_EQ(RS1_HEADER, s->GetReceiveState());
}

// A message of another opcode in place of the transfer answers the request: the wait ends.
TEST_F(Legacy17, AnotherMessageInPlaceOfTheTransferEndsTheWait) {
  EXPECT_EQ(MR_OK, s->RequestConfig());
  EXPECT_EQ(MS_UPDATING, s->GetState());
  io->Push("t" + Short(0x0001) + Short(0));
  EXPECT_EQ(MR_OK, Pump());
  EXPECT_EQ(MS_READY, s->GetState());
  EXPECT_EQ(RS1_HEADER, s->GetReceiveState());
}

TEST_F(Legacy17, SettingAVariableSendsItWhole) {
  Config_var* big = StringVar("motd", std::string(3000, 'm'));
  EXPECT_EQ(MR_OK, s->SendConfigVar(big));
  const std::string& w = io->Written();
  ASSERT_GT(w.size(), 3000u);
  EXPECT_EQ('v', w[0]);
  unsigned char* msg = (unsigned char*)w.data() + 1;
  KTMP2Parser header(msg);
  EXPECT_EQ(0x2002, header.get_opcode());
  EXPECT_EQ(w.size() - 5, (size_t)header.get_length());
  KTMP2Parser body(msg + 4, w.size() - 5);
  Config_var* back = body.get_config_var();
  ASSERT_NE(nullptr, back);
  EXPECT_STREQ("motd", back->name());
  EXPECT_EQ(big->size(), back->size());
  delete back;
  delete big;
  // UpdateConfig is not part of the protocol.
  EXPECT_EQ(MR_NOT_SUPPORTED, s->UpdateConfig());
}

TEST_F(Legacy17, RefusalStopsAllReading) {
  io->Push("r" + std::string("t") + Short(0x2001) + Short(0) + "p" + Short(3));
  EXPECT_EQ(MR_PASSWORD_REFUSED, Pump());
  EXPECT_EQ(MS_REJECTED, s->GetState());
  EXPECT_EQ(MR_OK, Pump());
  EXPECT_EQ(0ul, s->GetPeakNumber());
  EXPECT_EQ(RS17_REJECTED, s->GetReceiveState());
}

}  // namespace
