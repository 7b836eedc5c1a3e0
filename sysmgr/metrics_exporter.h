// The metrics exporter: watched clusters (ClusterWatch) served over HTTP.
//   GET /                 a small HTML page naming the exporter and linking its paths
//   GET <telemetry path>  the exporter's own metrics (build information, and per cluster the
//                         age of its last update and its reconnections); with one cluster
//                         watched from the command line, that cluster's series too
//   GET /probe?target=N   the series of the cluster named N (404 unknown, 400 no target)
// Every answer is a copy of text the pumps prepared, so a scrape never waits on a monitored
// server; the exporter never connects to an address a request names. The HTTP side is the
// guarded server (guarded_http.h): deadlines, size limits, a port never shared.
#ifndef SYSMGR_METRICS_EXPORTER_H
#define SYSMGR_METRICS_EXPORTER_H

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cluster_watch.h"
#include "exporter_flags.h"

class GuardedHttpServer;
typedef struct ssl_ctx_st SSL_CTX;

struct ExporterOptions {
  std::vector<ListenAddress> listen;  // at least one
  std::string telemetry_path = "/metrics";
  // The one cluster watched from the command line, whose series the telemetry path carries
  // too; false when the clusters come from a targets file.
  bool single = true;
  int dns_lookups = 0;
};

// Decides whether a request may see an endpoint: given the Authorization header (empty when
// none), true to let it through. The landing page needs no authorization.
typedef std::function<bool(const std::string& authorization)> Authorizer;

class MetricsExporter {
 public:
  explicit MetricsExporter(const ExporterOptions& options);
  // Stops everything (Stop).
  ~MetricsExporter();
  MetricsExporter(const MetricsExporter&) = delete;
  MetricsExporter& operator=(const MetricsExporter&) = delete;

  // Before Bind: every connection speaks TLS with a context from make_context (one call per
  // listening address; the exporter frees them); requests must pass `authorize`.
  void UseTls(const std::function<SSL_CTX*()>& make_context);
  void UseAuthorizer(const Authorizer& authorize);

  // Binds every listening address. Returns 0, or -1 with `error` naming the address and the
  // reason ("cannot listen on 127.0.0.1:9470: Address already in use").
  int Bind(std::string& error);
  // The ports bound, in the order of the addresses.
  std::vector<int> Ports() const { return ports_; }
  // Starts serving (after a successful Bind).
  void Start();
  // Stops serving and every watch; returns within a few seconds (the longest connection
  // attempt under way bounds it). Safe to call more than once.
  void Stop();

  // Makes `targets` the watched set: names not watched yet start; names gone stop and their
  // series go; a name whose address or password changed starts again; the others keep their
  // sessions and counters. Returns when the stopped watches have ended.
  void SetTargets(const std::vector<ClusterTarget>& targets);

  // The answers, as the HTTP side serves them.
  std::string LandingPage() const;
  std::string Telemetry();
  // The series of target `name`: 200 and the text, or 404 and a one-line reason.
  int Probe(const std::string& name, std::string& body);

 private:
  ExporterOptions options_;
  std::vector<std::unique_ptr<GuardedHttpServer>> servers_;
  std::vector<std::thread> threads_;
  std::vector<int> ports_;
  std::function<SSL_CTX*()> make_tls_;
  Authorizer authorize_;
  bool stopped_ = false;

  std::mutex watches_mutex_;  // guards watches_; held to look a watch up, never to wait
  std::map<std::string, std::shared_ptr<ClusterWatch>> watches_;

  std::vector<std::shared_ptr<ClusterWatch>> Watches();
  void Route(GuardedHttpServer& server);
};

#endif
