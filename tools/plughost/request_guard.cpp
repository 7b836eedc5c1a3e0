#include "request_guard.h"

#include <cctype>

namespace {

bool equals_nocase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return i == a.size() && b[i] == '\0';
}

// Whether url (an Origin, or a Referer) is on this host: "http://" + host, then the end or a
// slash.
bool names_this_host(const std::string& url, const std::string& host) {
  const std::string base = "http://" + host;
  if (host.empty() || url.compare(0, base.size(), base) != 0) return false;
  return url.size() == base.size() || url[base.size()] == '/';
}

}  // namespace

bool is_cross_site(const RequestOrigin& request) {
  if (!request.fetch_site.empty() && request.fetch_site != "same-origin" &&
      request.fetch_site != "none")
    return true;
  // "null" is the Origin of a sandboxed or local page: not this host either.
  if (!request.origin.empty() && !names_this_host(request.origin, request.host)) return true;
  return !request.referer.empty() && !names_this_host(request.referer, request.host);
}

bool is_control_page(const std::string& path) { return path == "shutdown2.html"; }

bool is_image_path(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  for (const char* image : {"gif", "jpg", "jpeg", "png", "ico"})
    if (equals_nocase(ext, image)) return true;
  return false;
}
