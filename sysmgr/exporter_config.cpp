// Reading the exporter's YAML files. The YAML library reports errors by exceptions; they are
// caught here and become messages.
#include "exporter_config.h"

#include <stdio.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "ossm_options.h"
#include "secret_file.h"

namespace {

// The whole file, at most kConfigFileMax bytes. Returns 0, or -1 with `error`.
int ReadConfigFile(const std::string& path, std::string& text, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return -1;
  }
  // One byte more than the limit is asked for, so a file of exactly kConfigFileMax bytes is read
  // whole, while any longer file fills the buffer and is caught by the gcount check below.
  std::vector<char> buffer(kConfigFileMax + 1);
  in.read(buffer.data(), (std::streamsize)buffer.size());
  // A short file ends the read with eof and fail set, which is the normal case; only bad() means
  // the read itself went wrong.
  if (in.bad()) {
    error = path + ": cannot be read";
    return -1;
  }
  if (in.gcount() > kConfigFileMax) {
    error = path + ": longer than " + std::to_string(kConfigFileMax) + " bytes";
    return -1;
  }
  text.assign(buffer.data(), (size_t)in.gcount());
  return 0;
}

// Parses `text` into `root`. Returns 0, or -1 with `error` naming the line.
int Parse(const std::string& path, const std::string& text, YAML::Node& root, std::string& error) {
  try {
    root = YAML::Load(text);
    return 0;
  } catch (const YAML::Exception& e) {
    // The library counts lines from zero, so one is added to match an editor's numbering.
    error = path + ":" + std::to_string(e.mark.line + 1) + ": does not parse: " + e.msg;
  } catch (...) {
    error = path + ": does not parse";
  }
  return -1;
}

// Gives "path:line" for a node, one-based, as the prefix of most messages below.
std::string Where(const std::string& path, const YAML::Node& node) {
  return path + ":" + std::to_string(node.Mark().line + 1);
}

// The folder a relative path in the file is taken from.
std::string Resolve(const std::string& config_path, const std::string& file) {
  // Empty and absolute names are kept as they are. A relative name is joined to the config file's
  // folder: "/etc/x/targets.yml" with "pw" gives "/etc/x/pw". A config path with no slash leaves
  // the name relative to the working directory.
  if (file.empty() || file[0] == '/') return file;
  size_t slash = config_path.rfind('/');
  return slash == std::string::npos ? file : config_path.substr(0, slash + 1) + file;
}

// Checks that `map` is a mapping whose keys are all in `known` and whose values are
// scalars unless listed in `nested`. Returns 0, or -1 with `error`.
int CheckKeys(const std::string& path, const YAML::Node& map, const std::string& what,
              const std::set<std::string>& known, const std::set<std::string>& nested,
              std::string& error) {
  if (!map.IsMap()) {
    error = Where(path, map) + ": " + what + " must be a mapping";
    return -1;
  }
  for (const auto& entry : map) {
    // A key that is not a scalar is reported as "?" in the unknown-key message.
    std::string key = entry.first.IsScalar() ? entry.first.Scalar() : "?";
    if (known.count(key) == 0) {
      error = Where(path, entry.first);
      error.append(": unknown key \"").append(key).append("\" in ").append(what);
      return -1;
    }
    if (nested.count(key) == 0 && !entry.second.IsScalar()) {
      error = Where(path, entry.second) + ": " + key + " must be a single value";
      return -1;
    }
  }
  return 0;
}

// "HOST", "HOST:PORT", "[IPV6]", "[IPV6]:PORT"; an address with more than one colon and no
// brackets is an IPv6 address without a port. The port defaults to the monitor port.
int ParseAddress(const std::string& address, std::string& host, int& port) {
  std::string digits;
  if (!address.empty() && address[0] == '[') {
    size_t close = address.find(']');
    // The bracket must close after at least one character, so "[]" and an unclosed "[::1" are
    // refused.
    if (close == std::string::npos || close < 2) return -1;
    host = address.substr(1, close - 1);
    std::string rest = address.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return -1;
    if (!rest.empty()) digits = rest.substr(1);
    // A bracketed host must be followed by nothing, or by ":" and digits; "[::1]:" is refused.
    if (!rest.empty() && digits.empty()) return -1;
  } else if (std::count(address.begin(), address.end(), ':') == 1) {
    size_t colon = address.find(':');
    host = address.substr(0, colon);
    digits = address.substr(colon + 1);
    if (digits.empty()) return -1;
  } else {
    host = address;
  }
  // An empty host, as in ":80", is refused.
  if (host.empty()) return -1;
  port = kDefaultPort;
  if (digits.empty()) return 0;
  // Allowing at most five digits, and nothing else, keeps stol away from signs, spaces and
  // overflow before the range check: "080" gives 80, while "0" and "70000" are refused.
  if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  long value = std::stol(digits);
  if (value < 1 || value > 65535) return -1;
  port = (int)value;
  return 0;
}

int ReadTarget(const std::string& path, const YAML::Node& node, ClusterTarget& t,
               std::string& error) {
  // A target takes only these three keys, each a single value.
  if (CheckKeys(path, node, "a target", {"name", "address", "password_file"}, {}, error) != 0)
    return -1;
  for (const char* key : {"name", "address", "password_file"}) {
    // A key that is absent and a key that is present but empty are refused alike.
    if (!node[key] || node[key].Scalar().empty()) {
      error = Where(path, node) + ": a target without " + key;
      return -1;
    }
  }
  t.name = node["name"].Scalar();
  // The name is refused if it holds a control byte, so it can be printed on one line.
  for (char c : t.name) {
    if ((unsigned char)c < 0x20 || c == 0x7f) {
      error = Where(path, node["name"]) + ": name holds a control character";
      return -1;
    }
  }
  std::string address = node["address"].Scalar();
  if (ParseAddress(address, t.host, t.port) != 0) {
    error = Where(path, node["address"]) + ": bad address \"" + address +
            "\": want HOST, HOST:PORT, [IPV6] or [IPV6]:PORT";
    return -1;
  }
  // The password file is looked up beside the targets file when its name is relative.
  std::string file = Resolve(path, node["password_file"].Scalar());
  std::string reason;
  if (secret_file_read(file.c_str(), t.password, reason) != 0) {
    error = Where(path, node["password_file"]) + ": password file " + file + ": " + reason;
    return -1;
  }
  return 0;
}

int ReadTargets(const std::string& path, const YAML::Node& root,
                std::vector<ClusterTarget>& targets, std::string& error) {
  // An empty document is an error here, unlike the web configuration, where an empty file is
  // accepted.
  if (root.IsNull()) {
    error = path + ": empty; want a list under \"targets:\"";
    return -1;
  }
  if (CheckKeys(path, root, "the targets file", {"targets"}, {"targets"}, error) != 0) return -1;
  YAML::Node list = root["targets"];
  // "targets:" with nothing after it is a null node. It is accepted and yields no targets, since
  // iterating a null node visits nothing.
  if (!list || (!list.IsSequence() && !list.IsNull())) {
    error = path + ": \"targets\" must be a list";
    return -1;
  }
  if (list.IsSequence() && list.size() > kMostTargets) {
    error = path + ": more than " + std::to_string(kMostTargets) + " targets";
    return -1;
  }
  std::set<std::string> names;
  for (const YAML::Node& node : list) {
    ClusterTarget t;
    if (ReadTarget(path, node, t, error) != 0) return -1;
    // Names must be unique within the file; the second use of a name stops the whole read.
    if (!names.insert(t.name).second) {
      error = Where(path, node) + ": target \"" + t.name + "\" named twice";
      return -1;
    }
    targets.push_back(t);
  }
  return 0;
}

bool IsBcrypt(const std::string& hash) {
  // The layout is "$2" plus a variant letter, "$", two cost characters, "$", then 53 characters,
  // for 60 in all.
  if (hash.size() != 60 || hash[0] != '$' || hash[1] != '2' || hash[3] != '$' || hash[6] != '$')
    return false;
  if (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y') return false;
  // The cost field is compared as text against "04" and "31".
  if (hash.compare(4, 2, "04") < 0 || hash.compare(4, 2, "31") > 0) return false;
  const char kAlphabet[] = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Everything after the third "$" must come from bcrypt's own base-64 alphabet.
  return hash.find_first_not_of(kAlphabet, 7) == std::string::npos;
}

bool Readable(const std::string& file) { return std::ifstream(file).good(); }

int ReadTls(const std::string& path, const YAML::Node& tls, WebConfig& c, std::string& error) {
  const std::string what = "tls_server_config";
  // The TLS block takes only these five keys, all single values.
  if (CheckKeys(path, tls, what,
                {"cert_file", "key_file", "client_auth_type", "client_ca_file", "min_version"}, {},
                error) != 0)
    return -1;
  // The flag is set on the working copy; if a later check fails, ParseInto drops that copy, so the
  // caller's config never shows TLS half set.
  c.tls = true;
  for (const char* key : {"cert_file", "key_file"}) {
    if (!tls[key] || tls[key].Scalar().empty()) {
      error = Where(path, tls) + ": " + what + " without " + key;
      return -1;
    }
  }
  c.cert_file = Resolve(path, tls["cert_file"].Scalar());
  c.key_file = Resolve(path, tls["key_file"].Scalar());
  // Keys that are absent leave the field as WebConfig already holds it, and that value is still
  // checked below.
  if (tls["client_ca_file"]) c.client_ca_file = Resolve(path, tls["client_ca_file"].Scalar());
  if (tls["client_auth_type"]) c.client_auth_type = tls["client_auth_type"].Scalar();
  if (tls["min_version"]) c.min_version = tls["min_version"].Scalar();
  for (const auto& file :
       {std::make_pair("cert_file", c.cert_file), std::make_pair("key_file", c.key_file),
        std::make_pair("client_ca_file", c.client_ca_file)}) {
    // Every named file must open for reading now, so a bad path is reported with its line when the
    // configuration loads. An empty client_ca_file is skipped.
    if (!file.second.empty() && !Readable(file.second)) {
      error =
          Where(path, tls[file.first]) + ": " + file.first + " " + file.second + " cannot be read";
      return -1;
    }
  }
  const std::set<std::string> kAuthTypes = {"NoClientCert", "RequestClientCert",
                                            "RequireAnyClientCert", "VerifyClientCertIfGiven",
                                            "RequireAndVerifyClientCert"};
  if (kAuthTypes.count(c.client_auth_type) == 0) {
    error = Where(path, tls["client_auth_type"]) + ": client_auth_type \"" + c.client_auth_type +
            "\" is not one of NoClientCert, RequestClientCert, RequireAnyClientCert, "
            "VerifyClientCertIfGiven, RequireAndVerifyClientCert";
    return -1;
  }
  // These two modes check client certificates against a CA, so they cannot work without
  // client_ca_file.
  bool verifies = c.client_auth_type == "VerifyClientCertIfGiven" ||
                  c.client_auth_type == "RequireAndVerifyClientCert";
  if (verifies && c.client_ca_file.empty()) {
    error = Where(path, tls) + ": client_auth_type " + c.client_auth_type + " needs client_ca_file";
    return -1;
  }
  if (!std::set<std::string>{"TLS10", "TLS11", "TLS12", "TLS13"}.count(c.min_version)) {
    error = Where(path, tls["min_version"]) + ": min_version \"" + c.min_version +
            "\" is not one of TLS10, TLS11, TLS12, TLS13";
    return -1;
  }
  return 0;
}

int ReadWebConfig(const std::string& path, const YAML::Node& root, WebConfig& c,
                  std::string& error) {
  // An empty file leaves the defaults: no TLS and no users.
  if (root.IsNull()) return 0;  // an empty file asks for nothing
  if (CheckKeys(path, root, "the web configuration", {"tls_server_config", "basic_auth_users"},
                {"tls_server_config", "basic_auth_users"}, error) != 0)
    return -1;
  // A present but null tls_server_config is treated like an absent one.
  if (root["tls_server_config"] && !root["tls_server_config"].IsNull() &&
      ReadTls(path, root["tls_server_config"], c, error) != 0)
    return -1;
  YAML::Node users = root["basic_auth_users"];
  if (!users || users.IsNull()) return 0;
  if (!users.IsMap()) {
    error = Where(path, users) + ": basic_auth_users must map users to bcrypt hashes";
    return -1;
  }
  for (const auto& entry : users) {
    std::string user = entry.first.IsScalar() ? entry.first.Scalar() : "";
    // HTTP Basic credentials separate the user from the password with ':', so a user name holding
    // one could never match.
    if (user.empty() || user.find(':') != std::string::npos || !entry.second.IsScalar()) {
      error = Where(path, entry.first) + ": basic_auth_users: bad user \"" + user + "\"";
      return -1;
    }
    if (!IsBcrypt(entry.second.Scalar())) {
      error = Where(path, entry.second) + ": basic_auth_users: the hash of \"" + user +
              "\" is not a bcrypt hash ($2a$, $2b$ or $2y$)";
      return -1;
    }
    c.users[user] = entry.second.Scalar();
  }
  return 0;
}

// An error message as one printable line: the parser's words and the keys it quotes come
// from the file, so control bytes in them are shown as \xHH.
int OneLine(std::string& error) {
  std::string out;
  for (unsigned char c : error) {
    // For example, a newline inside a quoted key becomes the four characters \x0A, keeping the
    // message on one line.
    if (c < 0x20 || c == 0x7f) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += (char)c;
    }
  }
  error.swap(out);
  // Returns -1 so that failure paths can return its result directly.
  return -1;
}

// Parses text and reads it into `out` with `read`; the library's exceptions are caught here
// and become the message. On failure `out` is left as it was.
template <typename T, typename Reader>
int ParseInto(const std::string& path, const std::string& text, Reader read, T& out,
              std::string& error) {
  YAML::Node root;
  if (Parse(path, text, root, error) != 0) return OneLine(error);
  // The reader fills a fresh value, so a failure partway through leaves `out` as it was.
  // ReadTargets appends, so it starts from an empty list.
  T value;
  try {
    // Node access inside the readers can throw the library's exceptions; they are turned into a
    // path:line message like a parse error.
    if (read(path, root, value, error) != 0) return OneLine(error);
  } catch (const YAML::Exception& e) {
    error = path + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg;
    return OneLine(error);
  } catch (...) {
    // This fixed text has no file content in it, so it is not passed through OneLine.
    error = path + ": cannot be read";
    return -1;
  }
  out = std::move(value);
  return 0;
}

}  // namespace

int ParseTargetsText(const std::string& path, const std::string& text,
                     std::vector<ClusterTarget>& targets, std::string& error) {
  // Takes text that is already in memory; `path` is used only to name places in messages and to
  // resolve relative file names.
  return ParseInto(path, text, ReadTargets, targets, error);
}

int ParseWebConfigText(const std::string& path, const std::string& text, WebConfig& config,
                       std::string& error) {
  return ParseInto(path, text, ReadWebConfig, config, error);
}

int LoadTargetsFile(const std::string& path, std::vector<ClusterTarget>& targets,
                    std::string& error) {
  std::string text;
  // The size and read errors come first; only text that was read whole is parsed.
  if (ReadConfigFile(path, text, error) != 0) return -1;
  return ParseTargetsText(path, text, targets, error);
}

int LoadWebConfig(const std::string& path, WebConfig& config, std::string& error) {
  std::string text;
  if (ReadConfigFile(path, text, error) != 0) return -1;
  // On any failure `config` is left unchanged and `error` holds a single line.
  return ParseWebConfigText(path, text, config, error);
}
