// A small WebDriver client for the page test: starts the system's chromedriver on a free
// loopback port, opens one headless Chromium session with a throw-away profile, and offers
// the handful of commands the test needs. Every request and wait is bounded; the destructor
// closes the session, stops the driver (and the browser with it) and removes the profile.
#ifndef TESTS_FSPLUGINS_WEBDRIVER_H
#define TESTS_FSPLUGINS_WEBDRIVER_H

#include <memory>
#include <string>

#include "child_process.h"

namespace httplib {
class Client;
}

class WebDriver {
 public:
  WebDriver();
  ~WebDriver();

  // Starts the driver and the browser session. False with a reason in error() otherwise.
  bool Start(const std::string& driver_path, const std::string& browser_path);
  const std::string& error() const { return m_error; }

  bool Navigate(const std::string& url);
  // The current address, or "" on failure.
  std::string CurrentUrl();
  // The id of the first element matching `value` by `strategy` ("css selector", "xpath",
  // "link text"), or "" when there is none.
  std::string FindElement(const std::string& strategy, const std::string& value);
  bool Click(const std::string& element);
  bool IsDisplayed(const std::string& element);
  // The element's rendered text, or "" on failure.
  std::string Text(const std::string& element);
  // Polls up to `timeout_ms` until the current address ends with `suffix`.
  bool WaitForUrlEnding(const std::string& suffix, int timeout_ms);

 private:
  // Sends one command; true with the response body when the driver answered 200.
  bool Command(const char* method, const std::string& path, const std::string& body,
               std::string* response);
  void Quit();

  ChildProcess m_driver;
  std::unique_ptr<httplib::Client> m_http;
  std::string m_session;
  std::string m_profile;
  std::string m_error;
};

// Reads the JSON string that is the value of the first "key" in `json`, unescaping it.
// False when there is no such key with a string value.
bool json_string_field(const std::string& json, const std::string& key, std::string* value);

// Quotes `text` as a JSON string.
std::string json_quote(const std::string& text);

#endif
