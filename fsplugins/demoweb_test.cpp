// The test-content page of demoweb, read through the loaded plug-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "plugin_module.h"

namespace {

// One clip section as read back from the page: its title, its link target and its link text.
struct Clip {
  std::string title, target, text;
};

// Every clip section of the page, in page order.
std::vector<Clip> Clips(const std::string& page) {
  // The marker includes the two &nbsp;, so the introduction's "SIZE=-1><B>" is not taken for a
  // clip.
  const std::string kTitleStart = "SIZE=-1><B>&nbsp;&nbsp;";
  const std::string kLinkStart = "<A HREF=\"";
  std::vector<Clip> clips;
  for (size_t at = page.find(kTitleStart); at != std::string::npos;
       at = page.find(kTitleStart, at + 1)) {
    Clip clip;
    size_t title = at + kTitleStart.size();
    clip.title = page.substr(title, page.find("</B>", title) - title);
    // The link is searched for after the title, so it belongs to the same section.
    size_t link = page.find(kLinkStart, title) + kLinkStart.size();
    size_t quote = page.find('"', link);
    clip.target = page.substr(link, quote - link);
    // Moves past the closing quote of the href and the >, onto the link text.
    size_t text = quote + 2;  // past '">'
    clip.text = page.substr(text, page.find("</A>", text) - text);
    clips.push_back(clip);
  }
  return clips;
}

class Demoweb : public ::testing::Test {
 protected:
  // Loads the demoweb module. SetUp stops the test if the load failed.
  Demoweb() : module("demoweb") {}
  void SetUp() override { ASSERT_TRUE(module.ok()) << module.error(); }

  // The page and the number of Set calls on its buffer.
  std::string Read(const char* path, int* set_calls = nullptr) {
    // Each call builds a fresh plug-in instance against the shared host and checks its init before
    // reading.
    LoadedPlugin p(module, host);
    EXPECT_EQ(p.init_result, ORBO_OK);
    IOrboBuffer* out = nullptr;
    EXPECT_EQ(p.fs->Read(path, out), ORBO_OK) << path;
    // Returns a marker string that no expected page matches, so a missing buffer fails the
    // comparison.
    if (!out) return "<no buffer>";
    // The buffer came from FakeHost, so it can be inspected for its bytes and its count of Set
    // calls.
    HostBuffer* buffer = static_cast<HostBuffer*>(out);
    std::string page = buffer->bytes();
    if (set_calls) *set_calls = buffer->set_calls();
    out->Release();
    // Once the buffer is released, the host must count no live objects.
    EXPECT_EQ(host.live_objects(), 0);
    return page;
  }

  PluginModule module;
  FakeHost host;
};

TEST_F(Demoweb, IndexListsTheEightClipsInOrder) {
  const Clip kExpected[] = {
      {"140 Kbps OndraVideo Welcome Clip", "/sbmgen/welcome.lx", "welcome.lx"},
      {"14.4 Kbps OndraAudio Test Clip", "/sbmgen/144.sb", "144.sb"},
      {"28.8 Kbps OndraAudio Test Clip", "/sbmgen/288.sb", "288.sb"},
      {"28.8 Kbps OndraVideo Test Clip", "/sbmgen/glasr28.lx", "glasr28.lx"},
      {"56k Kbps OndraVideo Test Clip", "/sbmgen/glasr56.lx", "glasr56.lx"},
      {"40 Kbps Mono ISDN OndraAudio Test Clip", "/sbmgen/isdn_m.sb", "isdn_m.sb"},
      {"40 Kbps Stereo ISDN OndraAudio Test Clip", "/sbmgen/isdn_s.sb", "isdn_s.sb"},
      {"OndraFlash Test Clip (for servers supporting Flash only)",
       "/sbmgen/thankyou.swf+thankyou.lx", "thankyou.swf+thankyou.lx"},
  };
  std::string page = Read("index.html");
  std::vector<Clip> clips = Clips(page);
  // Asserted before the loop so that kExpected is never indexed past its eight entries.
  ASSERT_EQ(clips.size(), 8u) << page;
  for (size_t i = 0; i < clips.size(); ++i) {
    EXPECT_EQ(clips[i].title, kExpected[i].title) << "clip " << i + 1;
    EXPECT_EQ(clips[i].target, kExpected[i].target) << "clip " << i + 1;
    EXPECT_EQ(clips[i].text, kExpected[i].text) << "clip " << i + 1;
  }
  // One section written out in full.
  EXPECT_NE(page.find("<TR>\t<TD BGCOLOR=\"FFCC66\" COLSPAN=3 HEIGHT=20 WIDTH=475><IMG "
                      "SRC=\"../Admin/blkarrow.gif\" WIDTH=12 HEIGHT=12><FONT "
                      "FACE=\"Arial,Geneva,Helvetica\" SIZE=-1><B>&nbsp;&nbsp;14.4 Kbps "
                      "OndraAudio Test Clip</B></FONT></TD></TR><TR>\t<TD BGCOLOR=\"FFFFCC\" "
                      "WIDTH=10><BR>&nbsp;</TD>\t<TD BGCOLOR=\"FFFFCC\" WIDTH=455><FONT "
                      "FACE=\"Arial,Helvetica,Geneva\" SIZE=-1>\t<A "
                      "HREF=\"/sbmgen/144.sb\">144.sb</A><p>\t</TD>\t<TD BGCOLOR=\"FFFFCC\" "
                      "WIDTH=10><BR>&nbsp;</TD></TR>"),
            std::string::npos);
}

TEST_F(Demoweb, IndexHasTheTestPageFrame) {
  std::string page = Read("index.html");
  // The page frame must start at offset 0.
  EXPECT_EQ(page.find("<HTML><HEAD>   <TITLE>OndraServer Test Content</TITLE></HEAD>"), 0u);
  size_t intro = page.find(
      "<TR><TD BGCOLOR=\"FFFFDD\" WIDTH=475><FONT FACE=\"Arial,Geneva,Helvetica\" "
      "SIZE=-1><B>Test your OndraServer's ability to serve content by clicking one of the "
      "links below.  If a clip does not play as expected, see the Troubleshooting section of "
      "the Administration Guide, or visit the <A HREF=\"");
  ASSERT_NE(intro, std::string::npos);
  // The search starts at the introduction, so the close must come after it. The next check
  // requires it to come before the first clip.
  size_t close = page.find(
      "\">Service and Support</A> site.</B></FONT></TD></TR></TABLE><BR><TABLE "
      "CELLPADDING=0 CELLSPACING=0 BORDER=0>",
      intro);
  ASSERT_NE(close, std::string::npos);
  EXPECT_LT(close, page.find("140 Kbps OndraVideo Welcome Clip"));
  // The page must end exactly this way, mixed-case tD included.
  const std::string kEnd = "</FONT></CENTER></tD></TR></TABLE></BODY></HTML>";
  EXPECT_EQ(page.substr(page.size() - kEnd.size()), kEnd);
}

TEST_F(Demoweb, OtherPathsGiveAnEmptyBufferAndDoNothing) {
  // Paths that differ by case, add a leading slash or are empty are all treated as unknown.
  const char* kOthers[] = {"shutdown.html", "shutdown2.html", "Index.html", "", "/index.html"};
  for (const char* path : kOthers) {
    int set_calls = 0;
    EXPECT_EQ(Read(path, &set_calls), "") << path;
    // One Set call shows that the empty page was still handed over in a buffer.
    EXPECT_EQ(set_calls, 1) << path << ": the empty page is still handed over";
  }
  // Reading any of these paths leaves the host's shutdown count at 0.
  EXPECT_EQ(host.shutdown_calls(), 0);
}

}  // namespace
