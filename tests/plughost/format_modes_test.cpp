// plughost's format and svg modes, run as a process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;

// Outcome of one plughost run; status starts at -1 and Plughost overwrites it with the run's
// status.
struct Result {
  int status = -1;
  std::string out, err;
};

// The whole file as raw bytes; a file that cannot be opened gives an empty string, because the
// stream iterator then starts at its end.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts occurrences that may overlap, because each search restarts one past the last hit rather
// than after its end: Count("aaa", "aa") is 2.
size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Directory of the example inputs; the trailing slash lets a test append a bare file name.
const std::string kExamples = std::string(OS_SOURCE_DIR) + "/examples/events/";

// Each test runs plughost in its own temporary directory (the event plug-in compiles into
// a file of the working directory).
class PlughostTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX suffix of tmpl in place and creates the directory, so dir_ is set
  // only after it succeeds; a failed ASSERT here stops the test before its body runs.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "plughostXXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Overwrites any earlier file of that name; the temporary stream is flushed and closed at the
  // end of the statement, so the file is complete before its path is handed to plughost.
  std::string Write(const std::string& name, const std::string& content) {
    std::ofstream(dir_ / name, std::ios::binary) << content;
    return (dir_ / name).string();
  }
  // Runs program_ with args after it, standard input from nothing and dir_ as working directory,
  // so anything plughost writes by a relative path lands in this test's directory.
  Result Plughost(std::vector<std::string> args) {
    args.insert(args.begin(), program_);
    ChildProcess::Options options;
    options.input = ChildProcess::INPUT_NULL;
    options.dir = dir_.string();
    ProgramResult run = run_program(args, options);
    Result r;
    r.status = run.status;
    r.out = run.out;
    r.err = run.err;
    return r;
  }
  fs::path dir_;
  // A test may point this at another copy before calling Plughost.
  std::string program_ = std::string(OS_BIN_DIR) + "/plughost";  // the program run
};

// plughost is one program: a copy of it alone in a directory answers --help and runs a mode
// that loads a plug-in (given by its path, since none sits beside the copy).
TEST_F(PlughostTest, ACopyAloneRunsItsModes) {
  // The copy sits in the temporary directory with no plug-in beside it, so the format run below
  // names lxevents.so by its full path.
  program_ = (dir_ / "plughost").string();
  fs::copy_file(std::string(OS_BIN_DIR) + "/plughost", program_);
  // Owner read, write and execute, so the copy can be run whatever permissions copy_file gave it.
  fs::permissions(program_, fs::perms::owner_all);
  Result help = Plughost({"--help"});
  EXPECT_EQ(0, help.status);
  // Position 0 means the help text begins with the usage line, not merely contains it.
  EXPECT_EQ(0u, help.out.find("usage: plughost MODE")) << help.out;
  Result mode =
      Plughost({"format", std::string(OS_PLUGIN_DIR) + "/lxevents.so", kExamples + "tour.txt"});
  EXPECT_EQ(0, mode.status) << mode.err;
  EXPECT_EQ("", mode.err);
  EXPECT_NE(std::string::npos, mode.out.find("end of stream: 10 packets, 369 bytes\n")) << mode.out;
  Result unknown = Plughost({"bogus"});
  EXPECT_EQ(1, unknown.status);
  // The same position-0 check on stderr: the error message is the first thing written there.
  EXPECT_EQ(0u, unknown.err.find("plughost: unknown mode 'bogus'\n")) << unknown.err;
}

TEST_F(PlughostTest, EventExampleShowsPropertiesAndEveryLineKind) {
  Result r = Plughost({"format", "lxevents", kExamples + "tour.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* line :
       {"  mime type        application/x-zq-ondraevent\n", "  size             73 (reported 73)\n",
        "  t at 01:30.0, number 2, text \"The harbour\" (stored from 00:00.0, no end)\n",
        "  u 00:05.0 to 00:10.0: \"http://example.invalid/tour/start.html\"\n",
        "  i 00:05.0 to no end: \"Hello  and welcome aboard\"\n",
        "  a 00:20.0 to 00:25.5: \"Mind the gap\"\n",
        "  c 00:45.0 to 01:00.0: \"The crane was built in 1912.\"\n",
        "end of stream: 10 packets, 369 bytes\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  // Each of the 10 packets reported at end of stream carries flags 10, so this count matches the
  // packet count.
  EXPECT_EQ(Count(r.out, ", flags 10, "), 10u);
  EXPECT_FALSE(fs::exists(dir_ / "~tmpSBE1.~tp")) << "the temporary database is removed";
}

TEST_F(PlughostTest, ImageMapExampleShowsBitRateAreasAndHexDump) {
  // -x adds the hex dump of packet bytes that the 0000 line below looks for.
  Result r = Plughost({"format", "-x", "lximap", kExamples + "hotspots.imap"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"  mime type        application/x-zq-imagemap\n",
        "  duration         90000 ms (0:00:01:30.000)\n",
        "  map 0:00:00:00.000 to 0:00:00:30.000, rectangle 0,0 640,360, 3 areas\n",
        "  area 2: circle 420,180,60, player \"chapter 2\", alt \"Jump to the harbour\", "
        "0:00:00:05.000 to 0:00:00:25.000\n",
        "  area 3: polygon 300,300,360,250,420,300,390,350,330,350, seek 0:00:01:00.000, "
        "alt \"Skip to the end\", 0:00:00:10.500 to map end\n",
        "  map 0:00:01:00.000 to 0:00:01:30.000, rectangle 0,0 320,180, 0 areas\n",
        "    0000  00 05 00 00 00 00 ea 60 00 01 5f 90 00 00 00 00  .......`.._.....\n",
        "end of stream: 3 packets, 387 bytes\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_NE(r.out.find("  max bit rate     100\n"), std::string::npos) << "387 bytes in 90 s";
}

TEST_F(PlughostTest, FilesThatFailSaySoAndExitOne) {
  // Each case names the plug-in and the input text; every entry of stderr_lines is a substring
  // that must appear somewhere in stderr, in any order.
  struct Case {
    const char* name;
    const char* plugin;
    std::string content;
    std::vector<std::string> stderr_lines;
  } cases[] = {
      {"unknown event kind",
       "lxevents",
       "u 1 2 a.html\nx 1 2 what\n",
       {"the plug-in cannot open or parse the file", "/input:2: not an event line: x 1 2 what\n"}},
      {"a line lacking its end, after a comment and a blank line",
       "lxevents",
       "# tour\n\ni 0:05 0 Hello\nc 45\ni 1 0 after\n",
       {"/input:4: not an event line: c 45\n"}},
      {"bad duration",
       "lximap",
       "DURATION=0:0:1:0\n",
       {"plug-in: Error parsing DURATION line.", "cannot open or parse"}},
      {"bad second block",
       "lximap",
       "DURATION=0:0:0:1:0 <MAP START=0:0:0:0:0 END=0:0:0:1:0 COORDS=0,0,9,9></MAP>"
       "<MAP START=0:0:0:0:0 END=0:0:0:1:0 COORDS=0,0,9></MAP>",
       {"plug-in: Error parsing image map file.",
        "parse error: the stream stops after 1 packet\n"}},
  };
  for (const Case& c : cases) {
    // Every case rewrites the same file named input in dir_, which is why the expected messages
    // can rely on the path ending in /input.
    Result r = Plughost({"format", c.plugin, Write("input", c.content)});
    EXPECT_EQ(r.status, 1) << c.name;
    for (const std::string& l : c.stderr_lines)
      EXPECT_NE(r.err.find(l), std::string::npos) << c.name << ": " << l << "\n" << r.err;
  }
  // A nonexistent input file also exits 1; its message is not checked.
  Result missing = Plughost({"format", "lxevents", "no-such-file"});
  EXPECT_EQ(missing.status, 1);
}

TEST_F(PlughostTest, SvgDrawsEveryBlockAndArea) {
  std::string map =
      "DURATION=0:0:0:10:0\n"
      "<MAP START=0:0:0:0:0 END=0:0:0:5:0 COORDS=0,0,400,300>"
      "<AREA SHAPE=RECTANGLE COORDS=10,10,50,40 URL=\"http://x/?a=1&b=<2>\" ALT=\"R & D\">"
      "<AREA SHAPE=CIRCLE COORDS=200,150,30 PLAYER=\"p\" ALT=\"round\">"
      "<AREA START=0:0:0:1:0 SHAPE=POLYGON COORDS=0,0,10,0,5,8 SEEK=0:0:0:9:0 ALT=\"tri\"></MAP>"
      "<MAP START=0:0:0:5:0 END=0:0:0:10:0 COORDS=0,0,2000,100></MAP>";
  // -o writes the drawing to map.svg in the test directory instead of standard output.
  Result r = Plughost({"svg", "-o", (dir_ / "map.svg").string(), Write("m.imap", map)});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string svg = Slurp(dir_ / "map.svg");
  // rfind from position 0 can only match at the start, so this checks that the file begins with
  // the XML declaration.
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  // One group per MAP element, and the input has two.
  EXPECT_EQ(Count(svg, "<g class=\"block\""), 2u);
  // Rectangle corners become origin and size: 50 - 10 = 40 wide and 40 - 10 = 30 high.
  EXPECT_NE(svg.find("<rect x=\"10\" y=\"10\" width=\"40\" height=\"30\" class=\"area\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<circle cx=\"200\" cy=\"150\" r=\"30\" class=\"area\""), std::string::npos);
  EXPECT_NE(svg.find("<polygon points=\"0,0 10,0 5,8\" class=\"area\""), std::string::npos);
  // The URL and ALT contain &, < and >, which must come out as entities inside the text.
  EXPECT_NE(svg.find("URL &quot;http://x/?a=1&amp;b=&lt;2&gt;&quot;, ALT &quot;R &amp; D&quot;"),
            std::string::npos)
      << "texts are escaped";
  // The polygon is the third area; it has its own START of 0:0:0:1:0 and no END, which gives "to
  // map end".
  EXPECT_NE(
      svg.find("3. polygon: SEEK 0:00:00:09.000, ALT &quot;tri&quot;, 0:00:00:01.000 to map end"),
      std::string::npos);
  // The second block is 2000 units wide; at 0.36 it spans 720.
  EXPECT_NE(svg.find("scale(0.36)"), std::string::npos) << "a wide map is scaled to the page";
  // A raw < or > left in escaped text would unbalance these counts.
  EXPECT_EQ(Count(svg, "<"), Count(svg, ">")) << "no stray angle brackets";

  // lxevents yields an event stream, which svg mode refuses with status 1.
  Result events = Plughost({"svg", "-p", "lxevents", kExamples + "tour.txt"});
  EXPECT_EQ(events.status, 1);
  EXPECT_NE(events.err.find("not an image-map stream"), std::string::npos) << events.err;
}

TEST_F(PlughostTest, PluginProblemsExitThreeAndNameTheMissingSymbols) {
  // PARTIAL_PLUGIN exports only LXFile_Open and LXFile_Close, so the five functions expected below
  // are missing from it.
  Result partial = Plughost({"format", PARTIAL_PLUGIN, kExamples + "tour.txt"});
  EXPECT_EQ(partial.status, 3);
  EXPECT_NE(partial.err.find("lacks the symbols LXFile_ReadContent, LXFile_NumMediaHeaders, "
                             "LXFile_ReadMediaProperties, LXFile_ReadPacket, LXFile_ReadFree\n"),
            std::string::npos)
      << partial.err;
  // A plug-in name that loads nothing also exits 3, not 1, keeping plug-in failures apart from
  // file and usage errors.
  Result absent = Plughost({"format", "no-such-plugin", kExamples + "tour.txt"});
  EXPECT_EQ(absent.status, 3);
  EXPECT_NE(absent.err.find("cannot load plug-in no-such-plugin"), std::string::npos) << absent.err;
}

TEST_F(PlughostTest, UsageErrorsExitOne) {
  // Missing operands, unknown modes and surplus or unexpected arguments; each must give status 1
  // with the usage text on stderr.
  const std::vector<std::vector<std::string>> cases = {
      {},      {"nonsense"},      {"format"}, {"format", "lxevents"}, {"format", "-q", "a", "b"},
      {"svg"}, {"svg", "a", "b"},
  };
  for (const auto& args : cases) {
    Result r = Plughost(args);
    // args[0] labels the failing case; the empty case gets its own label because it has no
    // element.
    EXPECT_EQ(r.status, 1) << (args.empty() ? "(no arguments)" : args[0]);
    EXPECT_NE(r.err.find("usage: plughost "), std::string::npos) << r.err;
  }
  // The help mode, unlike the errors, prints its usage on stdout and exits 0.
  Result help = Plughost({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("plughost format [-x] PLUGIN FILE"), std::string::npos);
}

}  // namespace
