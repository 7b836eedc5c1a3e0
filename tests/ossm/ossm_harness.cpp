/*
 * Starts ossim and ossm as child processes for the end-to-end tests. Each scenario is written to a
 * temporary file, and the simulator's port is read from the first line it prints. Commands can be
 * wrapped in prlimit for runs under an address limit. Simulator owns both its process and its
 * scenario file, and stops the process before removing the file.
 */
#include "ossm_harness.h"

#include <stdlib.h>

#include "sanitizer.h"
#include "scratch_dir.h"

const std::string kOssm = std::string(OS_BIN_DIR) + "/ossm";
const std::string kOssim = std::string(OS_BIN_DIR) + "/ossim";

std::string WriteScenarioFile(const std::string& scenario, const std::string& prefix) {
  std::string path = MakeTempFile(prefix);
  if (!path.empty()) WriteFile(path, scenario);  // a short scenario: the simulator refuses it
  return path;
}

Simulator::Simulator(const std::string& scenario) {
  path_ = WriteScenarioFile(scenario, "ossm_e2e");  // a failed write fails on port() == 0
  proc_.Start({kOssim, "--port", "0", "--scenario", path_});
  // atoi reads the port from the start of the first output line; no line within kWait leaves port_
  // at 0.
  if (proc_.WaitForOutput("\n", kWait)) port_ = atoi(proc_.Out().c_str());
}

Simulator::~Simulator() {
  proc_.Stop();
  RemoveFile(path_);
}

std::string Simulator::Log() {
  proc_.WaitForError("\xff", 200);  // collect what is there
  return proc_.Err();
}

Result RunOssm(const std::vector<std::string>& args, const std::string& input, int timeout_ms) {
  std::vector<std::string> argv = {kOssm};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess p;
  p.Start(argv);
  p.Send(input);
  // Closing standard input lets ossm see the end of input after the last command and exit on its
  // own.
  p.CloseInput();
  int status = p.WaitExit(timeout_ms);
  return {status, p.Out(), p.Err()};
}

const char kFloodScenario[] = "password pw\nserver 100 main.example\nflood 1000000\n";

namespace {
const char kPrlimit[] = "/usr/bin/prlimit";
}

std::vector<std::string> UnderAddressLimit(int limit_mb, const std::vector<std::string>& argv) {
  // Shifting left by 20 turns megabytes into bytes, so 512 gives --as=536870912. The cast to long
  // long comes first so that limits of 2048 MB and more do not overflow int.
  std::vector<std::string> limited = {kPrlimit, "--stack=" + std::to_string(1 << 20),
                                      "--as=" + std::to_string((long long)limit_mb << 20), "--"};
  limited.insert(limited.end(), argv.begin(), argv.end());
  return limited;
}

// The sanitizer check comes before the prlimit check, so a sanitized build reports that reason
// even when prlimit is also missing.
std::string WhyNoAddressLimit() {
  if (kAddressSanitizer) return "AddressSanitizer reserves more address space than the limit";
  if (!IsExecutable(kPrlimit)) return "prlimit is not installed";
  return "";
}
