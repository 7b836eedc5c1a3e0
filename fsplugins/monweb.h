// The status and control plug-in, short name "qk-stat-fs". Its pages:
//   index.html      version, platform, primary address, up time, player count and bandwidth,
//                   and a link to the shutdown confirmation
//   shutdown.html   asks for confirmation, links to shutdown2.html
//   shutdown2.html  shuts the server down at once; if the call returns, says it failed
// Any other path gives the empty frame. The plug-in cannot tell who asks: the server must keep
// these paths behind its administrator login.
#ifndef FSPLUGINS_MONWEB_H
#define FSPLUGINS_MONWEB_H

#include "page_plugin.h"

class CMONWEB : public CPagePlugin {
 public:
  CMONWEB();

  // Builds the page for `path` (compared exactly, case-sensitive) and hands it over in a new
  // host buffer. Valid after a successful InitPlugin. E_FAIL when no buffer can be had.
  int32_t Read(const char* path, IOrboBuffer*& out) override;

  static const char zm_pDescription[];
  static const char zm_pCopyright[];
  static const char zm_pMoreInfoURL[];
  static const char zm_pShortName[];

 private:
  void AppendStatus(PageText& page);
  void AppendGeneralInformation(PageText& page);
  void AppendPlayerInformation(PageText& page);
  void AppendShutdownQuestion(PageText& page);
  void AppendShutdownResult(PageText& page);
};

// Appends a section to `page`: an orange title bar with `title`, then a pale row holding
// `body`.
void tabcat(PageText& page, const char* title, const char* body);

#endif
