// The exporter's HTTP side and its set of watched clusters.
#include "metrics_exporter.h"

#include <stdio.h>
#include <string.h>

#include "guarded_http.h"
#include "metrics_text.h"
#include "ossm_options.h"

namespace {

// The probe path is fixed, while the telemetry path comes from the options.
const char kProbePath[] = "/probe";

// The exporter's own families, in the text exposition format.
std::string SelfMetrics(const std::vector<std::shared_ptr<ClusterWatch>>& watches) {
  // The reconnect lines are built in a separate string and appended at the end. Each family's
  // samples then follow its own HELP and TYPE header instead of alternating with the other
  // family's.
  std::string out =
      "# HELP ossm_exporter_build_info The exporter's version; always 1.\n"
      "# TYPE ossm_exporter_build_info gauge\n"
      "ossm_exporter_build_info{version=\"" +
      EscapeLabelValue(kOssmVersion) +
      "\"} 1\n"
      "# HELP ossm_exporter_last_update_age_seconds Seconds since a cluster's series last "
      "changed or its session began.\n"
      "# TYPE ossm_exporter_last_update_age_seconds gauge\n";
  std::string reconnects =
      "# HELP ossm_exporter_reconnects_total Connection attempts to a cluster after the "
      "first.\n"
      "# TYPE ossm_exporter_reconnects_total counter\n";
  // Each watch adds one line to each family, labelled with its target name. With no watches, both
  // families are written as headers only.
  for (const auto& w : watches) {
    WatchStats stats = w->Stats();
    std::string labels = "{target=\"" + EscapeLabelValue(w->target().name) + "\"}";
    char age[32];
    // The age is printed with three decimals, which is millisecond resolution.
    snprintf(age, sizeof age, "%.3f", stats.update_age_seconds);
    out += "ossm_exporter_last_update_age_seconds" + labels + " " + age + "\n";
    reconnects +=
        "ossm_exporter_reconnects_total" + labels + " " + std::to_string(stats.reconnects) + "\n";
  }
  return out + reconnects;
}

// The landing page puts the telemetry path both inside href="..." and in the text, so the double
// quote is escaped along with < > &.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// A name as a one-line reason may quote it: printable ASCII, at most 64 characters.
std::string Quoted(const std::string& name) {
  std::string out;
  // Bytes outside printable ASCII become '?', including those at or above 0x80 whether char is
  // signed or not. For example "bad\nname" becomes "bad?name". A 70-byte name keeps its first 64
  // bytes and gets "...".
  for (char c : name.substr(0, 64)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  return out + (name.size() > 64 ? "..." : "");
}

}  // namespace

MetricsExporter::MetricsExporter(const ExporterOptions& options) : options_(options) {}

MetricsExporter::~MetricsExporter() { Stop(); }

void MetricsExporter::UseTls(const std::function<SSL_CTX*()>& make_context) {
  make_tls_ = make_context;
}

void MetricsExporter::UseAuthorizer(const Authorizer& authorize) { authorize_ = authorize; }

// Creates one server per listen address, in order. The TLS context is set before Route so that
// every route is served over it. The first failure clears servers_ and ports_, so a failed Bind
// leaves no listener recorded.
int MetricsExporter::Bind(std::string& error) {
  for (const ListenAddress& a : options_.listen) {
    std::unique_ptr<GuardedHttpServer> server(new GuardedHttpServer);
    if (make_tls_) server->UseTls(make_tls_());
    Route(*server);
    int port = server->Bind(a.host, a.port);
    if (port < 0) {
      // errno is read at once, before building the message can change it.
      int e = errno;
      // A host containing ':' is an IPv6 literal and is bracketed: "::1" with port 9470 is shown
      // as [::1]:9470.
      std::string shown = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
      error = "cannot listen on " + shown + ":" + std::to_string(a.port) + ": " +
              (e != 0 ? strerror(e) : "cannot bind that address");
      servers_.clear();
      ports_.clear();
      return -1;
    }
    // The port that server->Bind returned is recorded, so Ports reports the real port even when
    // the address asked for 0.
    ports_.push_back(port);
    servers_.push_back(std::move(server));
  }
  return 0;
}

void MetricsExporter::Route(GuardedHttpServer& server) {
  // Runs before any route. The checks go in order: method, then body, then authorization.
  // Returning Unhandled lets the request reach its route.
  server.set_pre_routing_handler([this](const httplib::Request& q, httplib::Response& r) {
    if (q.method != "GET" && q.method != "HEAD") {
      r.status = 405;
      r.set_content("only GET is served\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    // A Content-Length of exactly "0" passes, but any Transfer-Encoding header is refused.
    if (q.has_header("Transfer-Encoding") ||
        (q.has_header("Content-Length") && q.get_header_value("Content-Length") != "0")) {
      r.status = 413;
      r.set_content("a request body is not accepted\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    // The landing page always passes, and with no authorizer every request passes. Otherwise the
    // authorizer sees the header value, which is empty when the header is missing.
    if (q.path == "/" || !authorize_ || authorize_(q.get_header_value("Authorization")))
      return httplib::Server::HandlerResponse::Unhandled;
    r.status = 401;
    r.set_header("WWW-Authenticate", "Basic realm=\"ossm-exporter\"");
    r.set_content("unauthorized\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get("/", [this](const httplib::Request&, httplib::Response& r) {
    r.set_content(LandingPage(), "text/html; charset=utf-8");
  });
  server.Get(options_.telemetry_path, [this](const httplib::Request&, httplib::Response& r) {
    r.set_content(Telemetry(), kMetricsContentType);
  });
  server.Get(kProbePath, [this](const httplib::Request& q, httplib::Response& r) {
    // An empty target is refused like a missing one, with 400 rather than 404.
    if (!q.has_param("target") || q.get_param_value("target").empty()) {
      r.status = 400;
      r.set_content("the target parameter is missing: /probe?target=NAME\n", "text/plain");
      return;
    }
    std::string body;
    r.status = Probe(q.get_param_value("target"), body);
    // Only a successful probe is labelled with the metrics content type; a 404 reason is plain
    // text.
    r.set_content(body, r.status == 200 ? kMetricsContentType : "text/plain");
  });
}

// Starts one thread per bound server. Each thread holds a raw pointer, while servers_ keeps
// ownership. Stop joins the threads, and the servers live on after that. Before a successful Bind,
// servers_ is empty and nothing starts.
void MetricsExporter::Start() {
  for (auto& server : servers_) {
    GuardedHttpServer* s = server.get();
    threads_.emplace_back([s] { s->Run(); });
  }
}

void MetricsExporter::Stop() {
  // The destructor calls Stop as well, so this flag makes every call after the first do nothing.
  if (stopped_) return;
  stopped_ = true;
  // Every server is told to stop before any thread is joined, so the joins do not wait on a server
  // that is still running.
  for (auto& server : servers_) server->Stop();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  // An empty target set stops every watch and removes its series.
  SetTargets({});
}

// The next map is built while the lock is held. A name whose target compares equal keeps its
// watch, and any other name gets a new one. Starting and stopping happen after the lock is
// released, so lookups by Probe and Watches do not wait on them.
void MetricsExporter::SetTargets(const std::vector<ClusterTarget>& targets) {
  std::vector<std::shared_ptr<ClusterWatch>> gone, started;
  {
    std::map<std::string, std::shared_ptr<ClusterWatch>> next;
    std::lock_guard<std::mutex> lock(watches_mutex_);
    for (const ClusterTarget& t : targets) {
      auto found = watches_.find(t.name);
      if (found != watches_.end() && found->second->target() == t) {
        next[t.name] = found->second;
        continue;
      }
      auto watch = std::make_shared<ClusterWatch>(t, options_.dns_lookups);
      next[t.name] = watch;
      started.push_back(watch);
    }
    for (auto& w : watches_)
      if (next.find(w.first) == next.end() || next[w.first] != w.second) gone.push_back(w.second);
    watches_.swap(next);
  }
  for (auto& w : started) w->Start();
  for (auto& w : gone) w->RequestStop();  // all at once, then wait for each
  for (auto& w : gone) w->Stop();
}

// Copies the shared pointers while the lock is held, so callers read stats after unlocking. A
// watch removed in the meantime stays alive until they let go of it.
std::vector<std::shared_ptr<ClusterWatch>> MetricsExporter::Watches() {
  std::lock_guard<std::mutex> lock(watches_mutex_);
  std::vector<std::shared_ptr<ClusterWatch>> out;
  for (auto& w : watches_) out.push_back(w.second);
  return out;
}

std::string MetricsExporter::LandingPage() const {
  std::string path = HtmlEscape(options_.telemetry_path);
  std::string page =
      "<!DOCTYPE html>\n<html><head><title>ossm-exporter</title></head><body>\n"
      "<h1>ossm-exporter</h1>\n<p>Version " +
      HtmlEscape(kOssmVersion) +
      ": the state of streaming-server clusters for monitoring systems.</p>\n<ul>\n"
      "<li><a href=\"" +
      path + "\">" + path + "</a>: metrics</li>\n";
  page += "<li><a href=\"/probe?target=NAME\">/probe?target=NAME</a>: the series of one ";
  page += options_.single ? "cluster (NAME: the watched HOST:PORT)</li>\n"
                          : "cluster of the targets file</li>\n";
  page += "</ul>\n</body></html>\n";
  return page;
}

std::string MetricsExporter::Telemetry() {
  std::vector<std::shared_ptr<ClusterWatch>> watches = Watches();
  std::string out;
  // The cluster's series are added only in single mode with exactly one watch. In every other case
  // only the exporter's own families are written.
  if (options_.single && watches.size() == 1) out = watches[0]->Exposition();
  return out + SelfMetrics(watches);
}

// The lock covers only the lookup. Exposition runs after it is released, on a watch the shared
// pointer keeps alive.
int MetricsExporter::Probe(const std::string& name, std::string& body) {
  std::shared_ptr<ClusterWatch> watch;
  {
    std::lock_guard<std::mutex> lock(watches_mutex_);
    auto found = watches_.find(name);
    if (found != watches_.end()) watch = found->second;
  }
  if (!watch) {
    body = "no target named \"" + Quoted(name) + "\" is watched\n";
    return 404;
  }
  body = watch->Exposition();
  return 200;
}
