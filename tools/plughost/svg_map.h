// Drawing the map blocks of an image map as one SVG picture: a panel per block with the map
// rectangle, every area's shape numbered on the map, and a legend line per area with its
// action, ALT text and time span.
#ifndef PLUGHOST_SVG_MAP_H
#define PLUGHOST_SVG_MAP_H

#include <string>
#include <vector>

#include "packet_decode.h"

// The whole SVG document for the blocks; title names the file.
std::string svg_render(const std::string& title, const std::vector<ImapBlock>& blocks);

// Text escaped for SVG character data and attribute values.
std::string svg_escape(const std::string& s);

#endif
