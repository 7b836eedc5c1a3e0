// Checks the page host makes on a request before a plug-in or the images folder sees it.
#ifndef PLUGHOST_REQUEST_GUARD_H
#define PLUGHOST_REQUEST_GUARD_H

#include <string>

// What a browser tells about where a request comes from.
struct RequestOrigin {
  std::string host;        // the Host header: "127.0.0.1:8080"
  std::string fetch_site;  // Sec-Fetch-Site: "same-origin", "same-site", "cross-site", "none"
  std::string origin;      // Origin: "http://127.0.0.1:8080", or empty
  std::string referer;     // Referer: the page that led here, or empty
};

// Whether the request was started by a page of another origin (another host or port): a
// Sec-Fetch-Site other than "same-origin" or "none" (typed or bookmarked), or an Origin or
// Referer naming another host. Such a request must not reach a page that acts, since the
// plug-in cannot tell who asks. Requests without any of these marks (command-line clients)
// are not cross-site.
bool is_cross_site(const RequestOrigin& request);

// Whether a page path asks a plug-in to act rather than show something.
bool is_control_page(const std::string& path);

// Whether the last part of path names an image file (gif, jpg, jpeg, png, ico, in any case):
// the only files served from the images folder.
bool is_image_path(const std::string& path);

#endif
