/*
 * Serves the status and control pages. Read picks a body builder by exact path from a table, wraps
 * its output in the shared page header and footer, and hands the text over through SendPage. The
 * status body asks the host's information control for three strings, the up time and the
 * connection counters. It builds each section in its own PageText and frames it with tabcat. The
 * shutdown pages ask first, then call ShutdownServer and report failure if that call returns.
 * Every builder dereferences information(), which Read checks before calling any of them.
 */
#include "monweb.h"

#include <cstring>

#include "orbo_iids.h"
#include "page_frame.h"
#include "vendor_info.h"

// The text before the $ is the title. The link's path starts with the short name below, so it
// leads to this plug-in's index.html.
const char CMONWEB::zm_pDescription[] =
    "Server Status and Control$The <A HREF=.qk-stat-fs/index.html>Server Status and "
    "Control</A> page displays the information about the current operating state, version "
    "number, and platform.  This interface also allows you to shut down the server.";
const char CMONWEB::zm_pCopyright[] = FSPLUGINS_COPYRIGHT;
const char CMONWEB::zm_pMoreInfoURL[] = FSPLUGINS_WEB_SITE;
const char CMONWEB::zm_pShortName[] = "qk-stat-fs";

namespace {

const PagePluginStrings kStrings = {CMONWEB::zm_pDescription, CMONWEB::zm_pCopyright,
                                    CMONWEB::zm_pMoreInfoURL, CMONWEB::zm_pShortName};

const char kTitle[] = "OndraServer Server Status and Control";

// Two %s slots, which tabcat fills with the section title and then the body.
const char kSectionFormat[] =
    "<TR>\t<TD BGCOLOR=\"FFCC66\" COLSPAN=3 HEIGHT=20 WIDTH=475><IMG "
    "SRC=\"../Admin/blkarrow.gif\" WIDTH=12 HEIGHT=12><FONT FACE=\"Arial,Geneva,Helvetica\" "
    "SIZE=-1><B>&nbsp;&nbsp;%s</B></FONT></TD></TR><TR>\t<TD BGCOLOR=\"FFFFCC\" "
    "WIDTH=10><BR>&nbsp;</TD>\t<TD BGCOLOR=\"FFFFCC\" WIDTH=455><FONT "
    "FACE=\"Arial,Helvetica,Geveva\" SIZE=-1>\t%s<p>\t</TD>\t<TD BGCOLOR=\"FFFFCC\" "
    "WIDTH=10><BR>&nbsp;</TD></TR>";

// Its only link leads to shutdown2.html, the one path that calls ShutdownServer.
const char kShutdownQuestion[] =
    "<TABLE BGCOLOR=\"#FF0000\" CELLSPACING=0 CELLPADDING=4 BORDER=0>\n"
    "<TR><TD>\n"
    "<H3>Warning: you are about to shut down the OndraServer 5.0.<BR>Are you sure?<p>"
    "</TD></TR>\n"
    "<TR><TD>\n"
    "<HR3><a href=\"shutdown2.html\">Click Here to Confirm</a></H3>\n"
    "</TD></TR></TABLE>\n";

const char kShutdownFailed[] = "<p><p>\n<H3>Shutdown Failed<p>";

const char kShutdownLink[] =
    "<a href=\"shutdown.html\">Click here</a> to stop the server.  Note: You cannot use this "
    "interface to restart the server!\n";

// The up-time row: the unit is the largest of seconds, minutes, hours and days that the
// up time reaches, the value truncated to whole units.
struct UpTimeUnit {
  unsigned long seconds;
  const char* format;
};
// Ordered from largest to smallest, so the first unit the up time reaches is used.
const UpTimeUnit kUpTimeUnits[] = {
    {86400, "<TR><TD>Server Up Time</TD><TD>%lu days</TD></TR>\n"},
    {3600, "<TR><TD>Server Up Time</TD><TD>%lu hours</TD></TR>\n"},
    {60, "<TR><TD>Server Up Time</TD><TD>%lu mins</TD></TR>\n"},
    {1, "<TR><TD>Server Up Time</TD><TD>%lu seconds</TD></TR>\n"},
};

void AppendUpTime(PageText& body, unsigned long up) {
  for (const UpTimeUnit& unit : kUpTimeUnits) {
    // The seconds entry always matches, so an up time of 0 still prints "0 seconds". An up time of
    // 125 skips days and hours, matches minutes and prints 125 / 60 = 2 mins.
    if (up >= unit.seconds || unit.seconds == 1) {
      body.appendf(unit.format, up / unit.seconds);
      return;
    }
  }
}

// Signature of the information control's string queries.
typedef int32_t (IOrboSimpleInformationControl::*StringQuery)(IOrboBuffer*&);

// Appends `row` formatted with the text of one string query; nothing when the query fails.
void AppendHostText(PageText& body, IOrboSimpleInformationControl* info, StringQuery query,
                    const char* row) {
  IOrboBuffer* text = nullptr;
  // A failed query or a null buffer drops the row rather than printing an empty cell.
  if ((info->*query)(text) != ORBO_OK || !text) return;
  const unsigned char* bytes = text->GetBuffer();
  body.appendf(row, bytes ? (const char*)bytes : "");
  // Released only after appendf has used the bytes, which point into this buffer.
  text->Release();
}

}  // namespace

CMONWEB::CMONWEB() : CPagePlugin(kStrings) {}

void tabcat(PageText& page, const char* title, const char* body) {
  page.appendf(kSectionFormat, title, body);
}

// Section bodies are built in a page of their own, then framed by tabcat.
void CMONWEB::AppendGeneralInformation(PageText& page) {
  IOrboSimpleInformationControl* info = information();
  PageText body;
  body.append("<TABLE BORDER=1>");
  AppendHostText(body, info, &IOrboSimpleInformationControl::VersionString,
                 "<TR><TD>Version</TD><TD>%s</TD></TR>\n");
  AppendHostText(body, info, &IOrboSimpleInformationControl::PlatformString,
                 "<TR><TD>Platform</TD><TD>%s</TD></TR>\n");
  AppendHostText(body, info, &IOrboSimpleInformationControl::GetServerIP,
                 "<TR><TD>Primary Server IP</TD><TD>%s</TD></TR>\n");
  unsigned long up = 0;
  info->GetUpTime(up);
  AppendUpTime(body, up);
  body.append("</TABLE>");
  tabcat(page, "General Information", body.c_str());
  // tabcat copies only the body's text, so the body's failed state has to be carried over to the
  // page here.
  if (body.failed()) page.mark_failed();
}

void CMONWEB::AppendPlayerInformation(PageText& page) {
  // Zeroed first, so the rows show 0 for any counter GetConnInfo does not set.
  unsigned long clients = 0, players = 0, clients_kbps = 0, players_kbps = 0;
  information()->GetConnInfo(clients, players, clients_kbps, players_kbps);
  PageText body;
  body.append("<TABLE BORDER=1>");
  body.appendf("<TR><TD>Player Count</TD><TD>%lu</TD></TR>\n", players);
  body.appendf("<TR><TD>Players' Bandwidth Usage</TD><TD>%lu Kbps</TD></TR>\n", players_kbps);
  body.append("</TABLE>");
  tabcat(page, "Player Information", body.c_str());
  if (body.failed()) page.mark_failed();
}

void CMONWEB::AppendStatus(PageText& page) {
  AppendGeneralInformation(page);
  AppendPlayerInformation(page);
  tabcat(page, "Shut Down Server", kShutdownLink);
}

void CMONWEB::AppendShutdownQuestion(PageText& page) { page.append(kShutdownQuestion); }

// A server that goes down never returns from ShutdownServer; when it does return, the
// shutdown did not happen, whatever its result says.
void CMONWEB::AppendShutdownResult(PageText& page) {
  information()->ShutdownServer();
  page.append(kShutdownFailed);
}

namespace {

typedef void (CMONWEB::*PageBody)(PageText&);

struct MonwebPath {
  const char* path;
  PageBody body;
};

}  // namespace

int32_t CMONWEB::Read(const char* path, IOrboBuffer*& out) {
  static const MonwebPath kPaths[] = {
      {"index.html", &CMONWEB::AppendStatus},
      {"shutdown.html", &CMONWEB::AppendShutdownQuestion},
      {"shutdown2.html", &CMONWEB::AppendShutdownResult},
  };
  // Every builder dereferences the information control, so Read fails before building anything.
  if (!information()) {  // InitPlugin has not succeeded
    out = nullptr;
    return ORBO_E_FAIL;
  }
  PageText page;
  append_page_header(page, kTitle);
  // The first exact, case-sensitive match wins. A null or unknown path runs no builder and leaves
  // the bare header and footer.
  for (const MonwebPath& entry : kPaths) {
    if (path && std::strcmp(path, entry.path) == 0) {
      (this->*entry.body)(page);
      break;
    }
  }
  append_page_footer(page);
  return SendPage(page, out);
}

// Exported with C linkage so the host can find it by name; CreatePagePlugin builds the CMONWEB
// object.
extern "C" ORBO_EXPORT int32_t OrboCreateInstance(IUnknown** out) {
  return CreatePagePlugin<CMONWEB>(out);
}

// There is no module-wide state to tear down, so it only reports success.
extern "C" ORBO_EXPORT int32_t OrboShutdown() { return ORBO_OK; }
