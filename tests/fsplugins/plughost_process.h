// plughost serving page plug-ins, started by a test: the serve mode on a free loopback port,
// the port read from its "listening on" line, and an HTTP client to it.
#ifndef TESTS_FSPLUGINS_PLUGHOST_PROCESS_H
#define TESTS_FSPLUGINS_PLUGHOST_PROCESS_H

#include <httplib.h>

#include <string>
#include <vector>

#include "child_process.h"

// The built plug-in `name` (build/plugins/<name>.so).
std::string plugin_path(const std::string& name);

// The images shipped for the pages.
std::string images_dir();

class PlugHost {
 public:
  // Starts `plughost serve` with `options` followed by the plug-in files; standard error
  // is collected (see errors()).
  explicit PlugHost(const std::vector<std::string>& options,
                    const std::vector<std::string>& plugins = {plugin_path("monweb"),
                                                               plugin_path("demoweb")});
  ~PlugHost();

  // Waits (bounded) for the serving line; false when plughost never got there.
  bool Ready();
  int port() const { return m_port; }
  std::string Url(const std::string& path) const;
  // A GET on the loopback port; null result on a connection failure.
  httplib::Result Get(const std::string& path);

  ChildProcess& process() { return m_process; }
  // What plughost wrote on standard error so far.
  std::string errors() const;

 private:
  ChildProcess m_process;
  std::string m_errors_path;
  int m_port = -1;
};

#endif
