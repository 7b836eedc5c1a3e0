/*
 * Serves one HTML page that lists sample clips, each as a link under /sbmgen/ named by its file.
 * CTestFS hands its four identity strings to CPagePlugin at construction. Read fills a PageText
 * only when the path is exactly index.html, then passes the page, empty or not, to SendPage, which
 * puts it in a host buffer. The exported entry points create instances through CreatePagePlugin
 * and report shutdown as done.
 */
#include "demoweb.h"

#include <cstring>

#include "orbo_iids.h"
#include "page_frame.h"
#include "vendor_info.h"

const char CTestFS::zm_pDescription[] =
    "Test OndraServer$Play <A HREF=.qk-test-fs/index.html>sample content</A> to test your "
    "server.";
const char CTestFS::zm_pCopyright[] = FSPLUGINS_COPYRIGHT;
const char CTestFS::zm_pMoreInfoURL[] = FSPLUGINS_WEB_SITE;
const char CTestFS::zm_pShortName[] = "qk-test-fs";

namespace {

const PagePluginStrings kStrings = {CTestFS::zm_pDescription, CTestFS::zm_pCopyright,
                                    CTestFS::zm_pMoreInfoURL, CTestFS::zm_pShortName};

const char kTitle[] = "OndraServer Test Content";

// Closes the table opened by the page header and opens the table that the clip rows go into.
const char kIntroduction[] =
    "<TR><TD BGCOLOR=\"FFFFDD\" WIDTH=475><FONT FACE=\"Arial,Geneva,Helvetica\" SIZE=-1><B>"
    "Test your OndraServer's ability to serve content by clicking one of the links below.  "
    "If a clip does not play as expected, see the Troubleshooting section of the "
    "Administration Guide, or visit the <A HREF=\"" FSPLUGINS_WEB_SITE
    "support/\">Service "
    "and Support</A> site."
    "</B></FONT></TD></TR></TABLE><BR><TABLE CELLPADDING=0 CELLSPACING=0 BORDER=0>\n";

// Formatted with the clip's title, file name and file name again.
const char kClipFormat[] =
    "<TR>\t<TD BGCOLOR=\"FFCC66\" COLSPAN=3 HEIGHT=20 WIDTH=475><IMG "
    "SRC=\"../Admin/blkarrow.gif\" WIDTH=12 HEIGHT=12><FONT FACE=\"Arial,Geneva,Helvetica\" "
    "SIZE=-1><B>&nbsp;&nbsp;%s</B></FONT></TD></TR><TR>\t<TD BGCOLOR=\"FFFFCC\" "
    "WIDTH=10><BR>&nbsp;</TD>\t<TD BGCOLOR=\"FFFFCC\" WIDTH=455><FONT "
    "FACE=\"Arial,Helvetica,Geneva\" SIZE=-1>\t<A HREF=\"/sbmgen/%s\">%s</A><p>\t</TD>\t<TD "
    "BGCOLOR=\"FFFFCC\" WIDTH=10><BR>&nbsp;</TD></TR>";

// One row of the clip list. The file is both the link target and the link text.
struct Clip {
  const char* file;  // null ends the table
  const char* title;
};

// The last entry names two files joined by "+", the Flash clip and its companion.
const Clip kClips[] = {
    {"welcome.lx", "140 Kbps OndraVideo Welcome Clip"},
    {"144.sb", "14.4 Kbps OndraAudio Test Clip"},
    {"288.sb", "28.8 Kbps OndraAudio Test Clip"},
    {"glasr28.lx", "28.8 Kbps OndraVideo Test Clip"},
    {"glasr56.lx", "56k Kbps OndraVideo Test Clip"},
    {"isdn_m.sb", "40 Kbps Mono ISDN OndraAudio Test Clip"},
    {"isdn_s.sb", "40 Kbps Stereo ISDN OndraAudio Test Clip"},
    {"thankyou.swf+thankyou.lx", "OndraFlash Test Clip (for servers supporting Flash only)"},
    {nullptr, nullptr},
};

// Writes the page header, the introduction, one section per clip up to the null-file entry, and
// then the footer.
void AppendClipPage(PageText& page) {
  append_page_header(page, kTitle);
  page.append(kIntroduction);
  for (const Clip* clip = kClips; clip->file; ++clip)
    page.appendf(kClipFormat, clip->title, clip->file, clip->file);
  append_page_footer(page);
}

}  // namespace

CTestFS::CTestFS() : CPagePlugin(kStrings) {}

int32_t CTestFS::Read(const char* path, IOrboBuffer*& out) {
  PageText page;
  // The match is exact and case-sensitive, so "/index.html", "Index.html", an empty path or a null
  // path all leave the page empty. That empty page is still sent.
  if (path && std::strcmp(path, "index.html") == 0) AppendClipPage(page);
  return SendPage(page, out);
}

extern "C" ORBO_EXPORT int32_t OrboCreateInstance(IUnknown** out) {
  // Builds a CTestFS and returns it through out, with the status from CreatePagePlugin.
  return CreatePagePlugin<CTestFS>(out);
}

// Returns ORBO_OK without doing any cleanup.
extern "C" ORBO_EXPORT int32_t OrboShutdown() { return ORBO_OK; }
