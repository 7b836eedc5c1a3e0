// The platforms the installation package lists in setup.ini: Platforms/Flavours gives their
// number, Flavour_1 ... Flavour_n their names (each the name of a directory of the package).
#ifndef SETUP_PLATFORMS_H
#define SETUP_PLATFORMS_H

#include <string>
#include <vector>

// Most platform entries taken from setup.ini.
const int PLATFORM_MAX_ENTRIES = 256;

// The entries Flavour_1 ... Flavour_n of the working directory's setup.ini, in order, n being
// Platforms/Flavours (default 0) clamped to 0..PLATFORM_MAX_ENTRIES; an absent entry is an
// empty name. Names are read with at most 254 characters. Empty without setup.ini.
std::vector<std::string> PLATFORM_ReadEntries();

#endif
