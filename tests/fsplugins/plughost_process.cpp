/*
 * Runs plughost in serve mode as a child of the test: the constructor starts it with standard
 * error sent to a temporary file, Ready waits for the listening line and takes the port from it,
 * and Url, Get and errors then work from that port and file. Ready must succeed before Url or Get,
 * since the port stays -1 until then. The destructor stops the process before it deletes the error
 * file.
 */
#include "plughost_process.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "scratch_dir.h"

std::string plugin_path(const std::string& name) {
  return std::string(OS_PLUGIN_DIR) + "/" + name + ".so";
}

std::string images_dir() { return std::string(OS_SOURCE_DIR) + "/examples/web"; }

PlugHost::PlugHost(const std::vector<std::string>& options,
                   const std::vector<std::string>& plugins) {
  m_errors_path = MakeTempFile("fsplugins-plughost");
  std::vector<std::string> argv = {std::string(OS_BIN_DIR) + "/plughost", "serve"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), plugins.begin(), plugins.end());
  ChildProcess::Options how;
  how.stderr_path = m_errors_path;
  how.input = ChildProcess::INPUT_NULL;
  how.own_group = true;
  m_process.Start(argv, how);
}

PlugHost::~PlugHost() {
  m_process.Stop();
  if (!m_errors_path.empty()) RemoveFile(m_errors_path);
}

bool PlugHost::Ready() {
  const std::string kListening = "listening on http://127.0.0.1:";
  std::string line;
  if (!m_process.WaitForLine(kListening, 30000, &line)) return false;
  m_port = std::atoi(line.substr(line.find(kListening) + kListening.size()).c_str());
  return m_port > 0;
}

std::string PlugHost::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

httplib::Result PlugHost::Get(const std::string& path) {
  // A new client per call, with a 5 s connect limit and a 30 s read limit.
  httplib::Client client("127.0.0.1", m_port);
  client.set_connection_timeout(5);
  client.set_read_timeout(30);
  return client.Get(path.c_str());
}

std::string PlugHost::errors() const {
  std::ifstream in(m_errors_path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
