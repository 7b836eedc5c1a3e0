/*
 * Checks JsonWriter's output text byte for byte against expected JSON. String is checked against a
 * table of escaping cases, and Text is checked to match String applied to ValidUtf8's repair of
 * the same bytes. A built document checks the commas, nesting and number forms. A document written
 * in pieces with DropText is checked to match one written whole. Text reads the writer's data and
 * size, which are not NUL-terminated.
 */
#include "json_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utf8_text.h"

namespace {

std::string Text(const JsonWriter& w) { return std::string(w.data(), w.size()); }

std::string OneString(const std::string& s) {
  JsonWriter w;
  w.String(s);
  return Text(w);
}

struct Case {
  const char* what;
  std::string in;
  std::string out;
};

// Each case names itself so that a failing EXPECT_EQ shows which one failed.
TEST(JsonWriter, StringEscapes) {
  const Case cases[] = {
      {"empty", "", "\"\""},
      {"plain", "news.sb", "\"news.sb\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"the slash stays", "a/b", "\"a/b\""},
      {"short escapes", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {"other controls in lower-case hex", std::string("\x00\x01\x0b\x1b\x1f", 5),
       "\"\\u0000\\u0001\\u000b\\u001b\\u001f\""},
      {"delete and UTF-8 stay as they are", "\x7f caf\xc3\xa9 \xe2\x82\xac",
       "\"\x7f caf\xc3\xa9 \xe2\x82\xac\""},
      {"escapes at both ends of plain text", "\nmid\"", "\"\\nmid\\\"\""},
      {"every byte escaped", std::string(50, '\x01'),
       "\"" +
           [] {
             std::string s;
             for (int i = 0; i < 50; i++) s += "\\u0001";
             return s;
           }() +
           "\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, OneString(c.in)) << c.what;
}

// Text repairs and escapes in one pass what String writes of ValidUtf8's repair.
TEST(JsonWriter, TextIsTheRepairedString) {
  std::vector<std::string> inputs = {
      "",
      "plain",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5",
      "caf\xe9\x01\"\\\n",
      "\xc0\xaf \xe0\x80\xaf \xed\xa0\x80 \xf4\x90\x80\x80",  // overlong, surrogate, too big
      "\xe2\x82",                                             // truncated at the end
      "\xe2\x82\x1f",                                         // truncated before a control
  };
  // Starts at 1 because Text stops at the first NUL, so a zero byte could not reach it.
  for (int b = 1; b < 256; b++) {
    inputs.push_back(std::string(1, static_cast<char>(b)) + "x");
    // Puts every second byte after the lead byte 0xC3, giving well-formed two-byte pairs and
    // broken ones that must be repaired.
    inputs.push_back(std::string("\xc3") + static_cast<char>(b));
  }
  for (const std::string& in : inputs) {
    JsonWriter text;
    text.Text(in.c_str());
    EXPECT_EQ(OneString(ValidUtf8(in.c_str())), Text(text)) << "input: " << in;
  }
}

TEST(JsonWriter, StructureAndNumbers) {
  JsonWriter w;
  w.StartObject();
  // A literal key takes the Plain path, unlike the four-byte key below, whose quote must be
  // escaped.
  w.Key("a");
  w.Int(-5);
  w.Key("big");
  // The largest unsigned 64-bit value, so the Uint path must print it without sign trouble.
  w.Uint(18446744073709551615ull);
  w.Key("list");
  w.StartArray();
  w.Double(1.7);
  // A whole number still keeps ".0", so it reads back as a double.
  w.Double(60.0);
  w.Double(100.5);
  w.Null();
  w.Bool(true);
  w.StartObject();
  w.EndObject();
  w.StartArray();
  w.EndArray();
  w.EndArray();
  w.Key("k\"ey", 4);
  w.String("v");
  w.EndObject();
  EXPECT_EQ(
      "{\"a\":-5,\"big\":18446744073709551615,\"list\":[1.7,60.0,100.5,null,true,{},[]],"
      "\"k\\\"ey\":\"v\"}",
      Text(w));
}

// A long document written in pieces is the same text as one written at once.
TEST(JsonWriter, DroppedTextKeepsThePlace) {
  JsonWriter whole, pieces;
  std::string written;
  for (JsonWriter* w : {&whole, &pieces}) {
    w->StartArray();
    for (int i = 0; i < 1000; i++) {
      w->StartObject();
      w->Key("i");
      w->Int(i);
      w->EndObject();
      // Drops the text after objects 0, 7, 14 and so on; the writer must still add the comma
      // before the next object.
      if (w == &pieces && i % 7 == 0) {
        written.append(w->data(), w->size());
        w->DropText();
      }
    }
    w->EndArray();
  }
  // Adds the text written after the last drop, including the closing bracket.
  written.append(pieces.data(), pieces.size());
  EXPECT_EQ(Text(whole), written);
}

}  // namespace
