// The frame shared by the plug-ins' pages: a header with the title, the banner and a column
// of links to the maker's web site, opening the content table into which a page appends its
// rows; and a footer that closes that table with the home link and the copyright line.
// Images are referred to as ../Admin/<name>.gif, beside the plug-in's own paths.
#ifndef FSPLUGINS_PAGE_FRAME_H
#define FSPLUGINS_PAGE_FRAME_H

#include "page_text.h"

// Appends the header with `title`, ending inside the open content table.
void append_page_header(PageText& page, const char* title);

// Appends the footer that closes the content table and the page.
void append_page_footer(PageText& page);

#endif
