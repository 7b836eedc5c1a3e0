/*
 * Drives a headless Chromium through chromedriver over loopback HTTP. Start launches the driver on
 * port 0, reads the port it chose from its announcement line, polls /status until the driver is
 * ready and then opens one session, whose id every later command puts in its path. All commands go
 * through Command, which returns false while no HTTP client exists. Quit, also run by the
 * destructor, undoes Start step by step and also works after a Start that stopped partway. Two
 * small helpers read and write JSON strings without a JSON library.
 */
#include "webdriver.h"

#include <httplib.h>
#include <stdio.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "scratch_dir.h"

namespace {

// The key under which a find-element response carries the element id, read by FindElement.
const char kElementKey[] = "element-6066-11e4-a52e-4f735466cecf";

// Chromium without a display, sandbox or network chatter; the profile is added per session.
const char* const kBrowserFlags[] = {
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-dev-shm-usage",
};

// Used as both the read and the write timeout of the driver client, so no single read or write
// waits longer than this.
const int kRequestSeconds = 60;  // one WebDriver command, including a page load

void append_utf8(std::string* out, unsigned code) {
  if (code < 0x80) {
    *out += (char)code;
  } else if (code < 0x800) {
    *out += (char)(0xC0 | (code >> 6));
    *out += (char)(0x80 | (code & 0x3F));
  } else {
    *out += (char)(0xE0 | (code >> 12));
    *out += (char)(0x80 | ((code >> 6) & 0x3F));
    *out += (char)(0x80 | (code & 0x3F));
  }
}

}  // namespace

bool json_string_field(const std::string& json, const std::string& key, std::string* value) {
  size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return false;
  // Steps past the key and its two quotes.
  at += key.size() + 2;
  while (at < json.size() && (json[at] == ' ' || json[at] == ':')) ++at;
  if (at >= json.size() || json[at] != '"') return false;
  std::string text;
  for (++at; at < json.size(); ++at) {
    char c = json[at];
    if (c == '"') {
      *value = text;
      return true;
    }
    if (c != '\\') {
      text += c;
      continue;
    }
    // A backslash at the very end leaves the string unterminated.
    if (++at >= json.size()) return false;
    switch (json[at]) {
      case 'n':
        text += '\n';
        break;
      case 't':
        text += '\t';
        break;
      case 'r':
        text += '\r';
        break;
      case 'b':
        text += '\b';
        break;
      case 'f':
        text += '\f';
        break;
      case 'u':
        // Needs the four hex digits and at least one character after them; strtoul reads the
        // digits in base 16.
        if (at + 4 >= json.size()) return false;
        append_utf8(&text, (unsigned)std::strtoul(json.substr(at + 1, 4).c_str(), nullptr, 16));
        at += 4;
        break;
      // Escaped quotes, backslashes and slashes keep the character itself.
      default:
        text += json[at];
        break;
    }
  }
  return false;
}

std::string json_quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if ((unsigned char)c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", (unsigned)c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

WebDriver::WebDriver() {}

WebDriver::~WebDriver() { Quit(); }

bool WebDriver::Start(const std::string& driver_path, const std::string& browser_path) {
  // mkdtemp replaces the XXXXXX in place, so the template must be a writable array.
  char profile[] = "/tmp/fsplugins-browser-XXXXXX";
  if (!mkdtemp(profile)) {
    // This and the later failure returns leave whatever Start made so far; the destructor's Quit
    // stops the driver and removes the profile.
    m_error = "cannot make a profile directory";
    return false;
  }
  m_profile = profile;
  // The browser's scratch files go into the profile too, so that they go with it.
  ChildProcess::Options options;
  // The driver log sits beside the profile, not inside it, so Quit removes it separately.
  options.stderr_path = m_profile + ".driver.log";
  options.env = {"TMPDIR=" + m_profile};
  options.input = ChildProcess::INPUT_NULL;
  options.own_group = true;
  // Port 0 lets the driver pick a free port, which it then announces on standard output.
  if (!m_driver.Start({driver_path, "--port=0"}, options)) {
    m_error = "cannot start " + driver_path;
    return false;
  }
  std::string line;
  if (!m_driver.WaitForLine("was started successfully on port", 30000, &line)) {
    m_error = "the driver did not report its port: " + m_driver.Out();
    return false;
  }
  // The port is the last word of the line: "... on port 41235." gives atoi("41235.") = 41235.
  int port = std::atoi(line.substr(line.rfind(' ') + 1).c_str());
  m_http.reset(new httplib::Client("127.0.0.1", port));
  m_http->set_connection_timeout(5);
  m_http->set_read_timeout(kRequestSeconds);
  m_http->set_write_timeout(kRequestSeconds);

  std::string status;
  bool ready = false;
  // 300 tries 100 ms apart; while the driver starts, /status may fail or report that it is not
  // ready.
  for (int tries = 0; tries < 300 && !ready; ++tries) {  // up to 30 s
    ready = Command("GET", "/status", "", &status) &&
            status.find("\"ready\":true") != std::string::npos;
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!ready) {
    m_error = "the driver never became ready: " + status;
    return false;
  }

  std::string args;
  // Every flag is followed by a comma, and the profile argument closes the list without one.
  for (const char* flag : kBrowserFlags) args += json_quote(flag) + ",";
  args += json_quote("--user-data-dir=" + m_profile);
  std::string request =
      "{\"capabilities\":{\"alwaysMatch\":{\"browserName\":\"chrome\","
      "\"goog:chromeOptions\":{\"binary\":" +
      json_quote(browser_path) + ",\"args\":[" + args + "]}}}}";
  std::string response;
  if (!Command("POST", "/session", request, &response) ||
      !json_string_field(response, "sessionId", &m_session)) {
    m_error = "no browser session: " + response;
    return false;
  }
  return true;
}

bool WebDriver::Command(const char* method, const std::string& path, const std::string& body,
                        std::string* response) {
  if (!m_http) return false;
  std::string method_name = method;
  // Any method other than GET and DELETE is sent as POST, with "{}" in place of an empty body so
  // the driver always receives JSON.
  httplib::Result result =
      method_name == "GET" ? m_http->Get(path.c_str())
      : method_name == "DELETE"
          ? m_http->Delete(path.c_str())
          : m_http->Post(path.c_str(), body.empty() ? "{}" : body, "application/json");
  if (!result) return false;
  *response = result->body;
  // The body is stored for non-200 answers too, so callers such as Start can report the driver's
  // reply.
  return result->status == 200;
}

void WebDriver::Quit() {
  std::string ignored;
  // The session is deleted while the HTTP client still exists, the driver is stopped after that,
  // and the profile is removed last; each field is cleared, so a second Quit only repeats Stop.
  if (!m_session.empty()) Command("DELETE", "/session/" + m_session, "", &ignored);
  m_session.clear();
  m_http.reset();
  m_driver.Stop();
  if (!m_profile.empty()) {
    // The driver and the browser are gone; their profile can go too.
    RemoveTree(m_profile);
    RemoveFile(m_profile + ".driver.log");
    m_profile.clear();
  }
}

bool WebDriver::Navigate(const std::string& url) {
  std::string response;
  return Command("POST", "/session/" + m_session + "/url", "{\"url\":" + json_quote(url) + "}",
                 &response);
}

std::string WebDriver::CurrentUrl() {
  std::string response, url;
  if (!Command("GET", "/session/" + m_session + "/url", "", &response) ||
      !json_string_field(response, "value", &url))
    return "";
  return url;
}

std::string WebDriver::FindElement(const std::string& strategy, const std::string& value) {
  std::string response, element;
  std::string request =
      "{\"using\":" + json_quote(strategy) + ",\"value\":" + json_quote(value) + "}";
  if (!Command("POST", "/session/" + m_session + "/element", request, &response) ||
      !json_string_field(response, kElementKey, &element))
    return "";
  return element;
}

bool WebDriver::Click(const std::string& element) {
  std::string response;
  return Command("POST", "/session/" + m_session + "/element/" + element + "/click", "{}",
                 &response);
}

bool WebDriver::IsDisplayed(const std::string& element) {
  std::string response;
  // The answer must contain the exact text "value":true, with no spaces.
  return Command("GET", "/session/" + m_session + "/element/" + element + "/displayed", "",
                 &response) &&
         response.find("\"value\":true") != std::string::npos;
}

std::string WebDriver::Text(const std::string& element) {
  std::string response, text;
  if (!Command("GET", "/session/" + m_session + "/element/" + element + "/text", "", &response) ||
      !json_string_field(response, "value", &text))
    return "";
  return text;
}

bool WebDriver::WaitForUrlEnding(const std::string& suffix, int timeout_ms) {
  // Checks once every 100 ms, timeout_ms / 100 + 1 times in all, so 1000 gives 11 checks; a failed
  // CurrentUrl gives "", which only an empty suffix matches.
  for (int waited = 0; waited <= timeout_ms; waited += 100) {
    std::string url = CurrentUrl();
    if (url.size() >= suffix.size() &&
        url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}
