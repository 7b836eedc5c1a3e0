/*
 * Writes the shared HTML frame around a plug-in page. append_page_header opens the document, the
 * column of site links and a content table, and append_page_footer closes them. A page must call
 * the two in that order and append its rows in between, because the header leaves the table open
 * and only the footer closes it.
 */
#include "page_frame.h"

#include "vendor_info.h"

namespace {

// One 134x30 image link to a page of the maker's web site, followed by a line break.
#define SITE_BUTTON(path, image, alt)                                  \
  "<A HREF=\"" FSPLUGINS_WEB_SITE path "\"><IMG SRC=\"../Admin/" image \
  "\" WIDTH=134 "                                                      \
  "HEIGHT=30 BORDER=0 ALT=\"" alt "\"></A><BR>\n"

// The title passed to append_page_header goes right after this text, inside the TITLE element.
const char kHeadStart[] = "<HTML><HEAD>   <TITLE>";

// The last two site buttons sit inside an HTML comment, so they are sent but not shown.
const char kHeadEnd[] =
    "</TITLE></HEAD>\n"
    "<BODY BGCOLOR=\"#FFFFFF\" BACKGROUND=\"../Admin/svback.gif\">\n"
    "<TABLE WIDTH=\"640\" CELLSPACING=0 CELLPADDING=0 BORDER=0>\n"
    "<TR><TD WIDTH=640 COLSPAN=3><CENTER></CENTER></TD></TR>\n"
    "<TR VALIGN=TOP><TD WIDTH=151 ALIGN=RIGHT NOWRAP><BR></TD><TD WIDTH=14 NOWRAP><BR></TD>"
    "<TD WIDTH=475><BR><IMG SRC=\"../Admin/banner.gif\"><BR>"
    "<IMG SRC=\"../Admin/hdresadmin.gif\"></TD></TR>\n"
    "<TR VALIGN=TOP><TD WIDTH=151 ALIGN=RIGHT>\n"
    SITE_BUTTON("products/", "btnprod.gif", "Products")
    SITE_BUTTON("downloads/", "btndown.gif", "Downloads")
    SITE_BUTTON("support/", "btnsupp.gif", "Support")
    SITE_BUTTON("docs/", "btndocs.gif", "Documentation")
    "<!--\n"
    SITE_BUTTON("news/", "btnnews.gif", "News")
    SITE_BUTTON("partners/", "btnpart.gif", "Partners")
    "-->\n"
    "</TD><TD WIDTH=14><BR></TD><TD WIDTH=475>"
    "<FONT FACE=\"Arial,Helvetica,Geveva\" SIZE=-1><P>\n"
    "<TABLE CELLPADDING=0 CELLSPACING=0 BORDER=0>\n";

// Closes the table left open at the end of kHeadEnd, then the outer layout table, the body and the
// document.
const char kFooter[] =
    "</TABLE><P><CENTER><A HREF=\"" FSPLUGINS_WEB_SITE
    "\" TARGET=\"_top\">"
    "<IMG SRC=\"../Admin/home.gif\" WIDTH=84 HEIGHT=53 BORDER=0></A>"
    "</CENTER><P><CENTER><FONT FACE=\"Arial,Helvetica,Geneva\" SIZE=-1>" FSPLUGINS_COPYRIGHT
    "</FONT></CENTER></tD></TR></TABLE></BODY></HTML>";

#undef SITE_BUTTON

}  // namespace

void append_page_header(PageText& page, const char* title) {
  page.append(kHeadStart);
  page.append(title);
  page.append(kHeadEnd);
}

void append_page_footer(PageText& page) { page.append(kFooter); }
