// The test-content plug-in, short name "qk-test-fs". Its one page, index.html, lists the
// sample clips, each a link through the server's metafile generator (/sbmgen/<file>). Any
// other path gives an empty page (zero bytes).
#ifndef FSPLUGINS_DEMOWEB_H
#define FSPLUGINS_DEMOWEB_H

#include "page_plugin.h"

class CTestFS : public CPagePlugin {
 public:
  CTestFS();

  // Builds the page for `path` and hands it over in a new host buffer. Valid after a
  // successful InitPlugin. E_FAIL when no buffer can be had.
  int32_t Read(const char* path, IOrboBuffer*& out) override;

  static const char zm_pDescription[];
  static const char zm_pCopyright[];
  static const char zm_pMoreInfoURL[];
  static const char zm_pShortName[];
};

#endif
