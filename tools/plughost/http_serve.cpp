#include "http_serve.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "env.h"
#include "format_modes.h"
#include "guarded_http.h"
#include "page_host.h"
#include "page_site.h"
#include "request_guard.h"
#include "server_info.h"

namespace {

const char kAddress[] = "127.0.0.1";
const char kImagesPrefix[] = "/Admin";
const int kStopCheckMs = 200;  // how often the signal wait looks whether serving has ended

struct ServeOptions {
  int port = 0;
  std::string images;
  ServerInfo info;
  std::vector<std::string> plugins;
};

// ---- command line ----

// Handles one option that takes a value; returns 0, or -1 with a message.
typedef int (*OptionHandler)(ServeOptions& options, const char* value, std::string* error);

int option_port(ServeOptions& options, const char* value, std::string* error) {
  char* end = nullptr;
  long port = std::strtol(value, &end, 10);
  if (*value == '\0' || *end != '\0' || port < 0 || port > 65535) {
    *error = std::string("bad port '") + value + "'";
    return -1;
  }
  options.port = (int)port;
  return 0;
}

int option_images(ServeOptions& options, const char* value, std::string*) {
  options.images = value;
  return 0;
}

int option_info(ServeOptions& options, const char* value, std::string* error) {
  return server_info_load(options.info, value, error);
}

int option_set(ServeOptions& options, const char* value, std::string* error) {
  return server_info_set(options.info, value, error);
}

struct ServeOption {
  const char* name;
  OptionHandler handler;
};

const ServeOption kOptions[] = {
    {"--port", option_port},
    {"--images", option_images},
    {"--info", option_info},
    {"--set", option_set},
};

int parse_options(int argc, char** argv, ServeOptions& options, std::string* error) {
  for (int i = 0; i < argc; ++i) {
    const ServeOption* option = nullptr;
    for (const ServeOption& candidate : kOptions)
      if (std::strcmp(argv[i], candidate.name) == 0) option = &candidate;
    if (!option) {
      if (argv[i][0] == '-') {
        *error = std::string("unknown option '") + argv[i] + "'";
        return -1;
      }
      options.plugins.push_back(argv[i]);
      continue;
    }
    if (i + 1 >= argc) {
      *error = std::string(option->name) + " needs a value";
      return -1;
    }
    if (option->handler(options, argv[++i], error) != 0) return -1;
  }
  if (options.plugins.empty()) {
    *error = "no plug-in given";
    return -1;
  }
  return 0;
}

// ---- serving ----

// What the request tells about the page that sent it.
RequestOrigin origin_of(const httplib::Request& request) {
  RequestOrigin o;
  o.host = request.get_header_value("Host");
  o.fetch_site = request.get_header_value("Sec-Fetch-Site");
  o.origin = request.get_header_value("Origin");
  o.referer = request.get_header_value("Referer");
  return o;
}

// Refuses, before any routing, a path holding a NUL (a C string would end there and
// "banner.gif%00.txt" would open banner.gif) and anything but an image under /Admin/.
httplib::Server::HandlerResponse screen_request(const httplib::Request& request,
                                                httplib::Response& response) {
  if (request.path.find('\0') != std::string::npos) {
    response.status = 400;
    response.set_content("plughost: bad path\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  }
  const std::string images = std::string(kImagesPrefix) + "/";
  if (request.path.compare(0, images.size(), images) == 0 && !is_image_path(request.path)) {
    response.status = 404;
    response.set_content("plughost: not an image\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

class PageServer {
 public:
  PageServer(PageHost& host, std::vector<PageSite>& sites) : m_host(host), m_sites(sites) {}

  // Serves the images of directory images under /Admin/ (nothing when images is empty).
  // false, with the reason on standard error, when it is not a directory.
  bool MountImages(const std::string& images);
  // Binds 127.0.0.1:port (0: any free port), which no other program may share. Returns the
  // port, or -1 with errno set (EADDRINUSE when another server holds the port).
  int Bind(int port);
  // Serves until stopped; returns when the last request has been answered.
  void Run() { m_server.Run(); }
  GuardedHttpServer& server() { return m_server; }

 private:
  void ServePage(const httplib::Request& request, httplib::Response& response);
  void ServeIndex(const httplib::Request& request, httplib::Response& response);
  PageSite* Find(const std::string& short_name);

  PageHost& m_host;
  std::vector<PageSite>& m_sites;
  std::mutex m_lock;  // the plug-ins and the host take one request at a time
  GuardedHttpServer m_server;
};

bool PageServer::MountImages(const std::string& images) {
  if (images.empty() || m_server.set_mount_point(kImagesPrefix, images)) return true;
  std::fprintf(stderr, "plughost: %s: not a directory\n", images.c_str());
  return false;
}

int PageServer::Bind(int port) {
  m_server.set_pre_routing_handler(screen_request);
  m_server.Get("/", [this](const httplib::Request& q, httplib::Response& r) { ServeIndex(q, r); });
  m_server.Get(R"(/([^/]+)/(.*))",
               [this](const httplib::Request& q, httplib::Response& r) { ServePage(q, r); });
  return m_server.Bind(kAddress, port);
}

PageSite* PageServer::Find(const std::string& short_name) {
  for (PageSite& site : m_sites)
    if (site.short_name == short_name) return &site;
  return nullptr;
}

void PageServer::ServeIndex(const httplib::Request&, httplib::Response& response) {
  std::string page = "<HTML><HEAD><TITLE>plughost</TITLE></HEAD><BODY><UL>\n";
  for (const PageSite& site : m_sites)
    page += "<LI><A HREF=\"/" + site.short_name + "/index.html\">" + site.short_name + "</A> (" +
            site.file + ")</LI>\n";
  page += "</UL></BODY></HTML>\n";
  response.set_content(page, "text/html; charset=iso-8859-1");
}

void PageServer::ServePage(const httplib::Request& request, httplib::Response& response) {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_host.shutdown_calls() > 0) {
    response.status = 503;
    response.set_content("plughost: the server is shutting down\n", "text/plain");
    return;
  }
  PageSite* site = Find(request.matches[1]);
  if (!site) {
    response.status = 404;
    response.set_content("plughost: no plug-in serves this path\n", "text/plain");
    return;
  }
  std::string path = request.matches[2];
  if (path.find('\0') != std::string::npos) {
    // The plug-in reads the path as a C string: an escaped NUL would cut it short and
    // "shutdown2.html%00x" would act as "shutdown2.html".
    response.status = 400;
    response.set_content("plughost: bad path\n", "text/plain");
    return;
  }
  if (is_control_page(path) && is_cross_site(origin_of(request))) {
    // Another site's page (a link, a form, a script) must not stop the server.
    response.status = 403;
    response.set_content("plughost: refused: the request comes from another site\n", "text/plain");
    return;
  }
  std::string page;
  int32_t rc = page_site_read(*site, path, &page);
  if (m_host.shutdown_calls() > 0) {
    // The real server goes down inside ShutdownServer and never answers this request.
    response.set_content("plughost: the server has shut down\n", "text/plain");
    m_server.stop();
    return;
  }
  if (rc != ORBO_OK) {
    char text[96];
    std::snprintf(text, sizeof text, "plughost: %s could not build the page (0x%08X)\n",
                  site->short_name.c_str(), (unsigned)rc);
    response.status = 500;
    response.set_content(text, "text/plain");
    return;
  }
  response.set_content(page, "text/html; charset=iso-8859-1");
}

int load_sites(const ServeOptions& options, PageHost& host, std::vector<PageSite>& sites) {
  for (const std::string& path : options.plugins) {
    PageSite site;
    std::string error;
    if (page_site_open(site, path.c_str(), host, &error) != 0) {
      std::fprintf(stderr, "plughost: %s\n", error.c_str());
      return -1;
    }
    sites.push_back(site);
  }
  return 0;
}

void close_sites(std::vector<PageSite>& sites) {
  for (PageSite& site : sites) page_site_close(site);
}

int serve(const ServeOptions& options) {
  PageHost host(options.info);
  host.on_shutdown = [] {
    std::printf("plughost: shutdown requested\n");
    std::fflush(stdout);
  };
  std::vector<PageSite> sites;
  if (load_sites(options, host, sites) != 0) {
    close_sites(sites);
    return kExitPluginFailed;
  }
  int status = kExitOk;
  {
    PageServer server(host, sites);
    int port = server.MountImages(options.images) ? server.Bind(options.port) : -2;
    if (port == -2) {
      status = kExitFileFailed;  // the reason is already on standard error
    } else if (port < 0) {
      std::fprintf(stderr, "plughost: cannot listen on %s:%d%s\n", kAddress, options.port,
                   errno == EADDRINUSE ? ": address in use" : "");
      status = kExitFileFailed;
    } else {
      // The stop signals are blocked in every thread and taken here, between the server's
      // steps, so that no handler runs inside the library. Serving starts first and the
      // address is shown once it runs, so a signal sent once the address is out always
      // stops the server (a stop asked for before the serving loop runs would be lost).
      Env* env = Env::Default();
      env->BlockStopSignals();  // before the server's threads start, so they inherit it
      std::atomic<bool> ended(false);
      std::thread serving([&server, &ended] {
        server.Run();
        ended = true;
      });
      while (!server.server().is_running() && !ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (const PageSite& site : sites)
        std::printf("plughost: %s (%s) at http://%s:%d/%s/index.html\n", site.short_name.c_str(),
                    site.title.c_str(), kAddress, port, site.short_name.c_str());
      std::printf("plughost: listening on http://%s:%d/\n", kAddress, port);
      std::fflush(stdout);
      while (!ended) {
        EnvSignal sig = env->WaitStopSignal(kStopCheckMs);
        if (sig == kEnvSignalStop || sig == kEnvSignalReload) server.server().Stop();
      }
      serving.join();
      std::printf("plughost: %s\n", (host.shutdown_calls() > 0) ? "server shut down" : "stopped");
      std::fflush(stdout);
    }
  }
  close_sites(sites);
  return status;
}

}  // namespace

int serve_main(int argc, char** argv) {
  ServeOptions options;
  std::string error;
  if (parse_options(argc - 1, argv + 1, options, &error) != 0) {  // argv[0]: the mode
    std::fprintf(stderr,
                 "plughost serve: %s\n"
                 "usage: plughost serve [--port N] [--images DIR] [--info FILE]\n"
                 "                      [--set KEY=VALUE]... PLUGIN...\n",
                 error.c_str());
    return kExitUsage;
  }
  return serve(options);
}
