// The installer's system layer (see unix.h).
#include "unix.h"

#include <cstring>

#include "check.h"
#include "env.h"
#include "server_config.h"
#include "terminal.h"

namespace {

const int kNameBufferSize = 256;
const int kStdin = 0;

Env* g_env = nullptr;

// Read on every call, so a null passed to UNIX_SetEnv puts the system's environment back at once.
Env* TheEnv() { return g_env ? g_env : Env::Default(); }

}  // namespace

void UNIX_SetEnv(Env* env) { g_env = env; }

Env* UNIX_GetEnv() { return TheEnv(); }

// Slot n always answers entry n: an entry that is empty or not a directory leaves its slot empty,
// so callers tell present platforms by position.
int UNIX_CheckUnixFlavour(const std::vector<std::string>& entries, char** slots, int count) {
  OS_CHECK(slots != nullptr);
  for (int i = 0; i < count; ++i) {
    OS_CHECK(slots[i] != nullptr);
    slots[i][0] = '\0';
  }
  OS_CHECK(static_cast<int>(entries.size()) <= count);
  int found = 0;
  for (size_t n = 0; n < entries.size(); ++n) {
    const char* name = entries[n].c_str();
    // The empty test comes first, so an empty entry is never handed to the directory check.
    if (name[0] == '\0' || !UNIX_DirExists(name)) continue;
    CServerConfig::SetField(slots[n], kNameBufferSize, name);
    ++found;
  }
  return found;
}

bool UNIX_DirExists(const char* path) { return TheEnv()->OpensAsDirectory(path); }

std::vector<std::string> UNIX_SplitPath(const char* path) {
  std::vector<std::string> parts;
  const char* p = path;
  while (*p && static_cast<int>(parts.size()) < UNIX_MAX_PATH_COMPONENTS) {
    // The search starts one past p, so each component keeps its leading '/' and concatenating them
    // rebuilds the path: "/a//b/" gives "/a", "/", "/b", "/".
    const char* end = strchr(p + 1, '/');
    if (!end) end = p + strlen(p);
    size_t length = static_cast<size_t>(end - p);
    // Only the copy is cut; p still moves to the real end, so the rest of an overlong name is
    // dropped rather than becoming a component.
    if (length > static_cast<size_t>(UNIX_MAX_COMPONENT_LENGTH)) length = UNIX_MAX_COMPONENT_LENGTH;
    parts.emplace_back(p, length);
    p = end;
  }
  return parts;
}

bool UNIX_WriteAccessExists(const char* path) {
  // The answer when not even the first prefix exists; an empty path counts as relative.
  std::string deepest = path[0] == '/' ? "/" : ".";
  std::string prefix;
  for (const std::string& part : UNIX_SplitPath(path)) {
    prefix += part;
    // Prefixes are tested shallowest first, so the first missing one ends the walk and its parent
    // decides: for /opt/a/b with only /opt present, /opt is tested.
    if (!UNIX_DirExists(prefix.c_str())) return UNIX_IsDirectoryWriteable(deepest.c_str());
    deepest = prefix;
  }
  return true;
}

bool UNIX_IsDirectoryWriteable(const char* path) {
  EnvFileAccess access;
  int error = TheEnv()->FileAccess(path, &access);
  if (error != 0) {
    fflush(stdout);
    fprintf(stderr, "Error checking if directory is writeable: %s\n", strerror(error));
    return false;
  }
  unsigned bits = access.permission_bits;
  // A numeric comparison: an owner with 0700 passes, while an owner with 0500 falls through to the
  // others and group tests.
  if (access.owned_by_me && bits >= 0700) return true;
  if ((bits & 07) == 07) return true;
  // Only this refusal prints; full group bits with a group that is not the user's return false
  // silently.
  if ((bits & 070) != 070) {
    printf("Directory %s not writeable\n", path);
    return false;
  }
  return access.in_my_group;
}

int UNIX_MakeDirectories(const char* path, bool end_line) {
  int result = 0;
  std::string prefix;
  for (const std::string& part : UNIX_SplitPath(path)) {
    prefix += part;
    if (UNIX_DirExists(prefix.c_str())) continue;
    printf("...making directory %s\n", prefix.c_str());
    // Each creation overwrites result, so the return reflects only the last directory attempted.
    result = TheEnv()->MakeDirectory(prefix.c_str(), 0755) == 0 ? 0 : -1;
  }
  if (end_line) printf("\n");
  return result;
}

bool UNIX_IsPortAvailable(int port) { return TheEnv()->IsPortFree(port, UNIX_CONNECT_TIMEOUT_MS); }

bool UNIX_IsPort80Available() { return UNIX_IsPortAvailable(80); }

std::string UNIX_PathArgument(const std::string& path) {
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

FILE* UNIX_CreatePrivateFile(const char* path) { return TheEnv()->CreatePrivateFile(path); }

int UNIX_SetFileMode(const char* path, unsigned mode) { return TheEnv()->SetFileMode(path, mode); }

int UNIX_RemoveFile(const char* path) { return TheEnv()->RemoveFile(path); }

int UNIX_GetCurrentDirectory(std::string* dir) { return TheEnv()->GetCurrentDirectory(dir); }

int UNIX_ChangeDirectory(const char* dir) { return TheEnv()->ChangeDirectory(dir); }

bool UNIX_FileReadable(const char* path) { return TheEnv()->IsReadable(path); }

int UNIX_RunProgram(const char* const argv[]) { return TheEnv()->RunProgram(argv); }

int UNIX_ClearScreen() {
  const char* argv[] = {"clear", nullptr};
  return TheEnv()->RunProgram(argv);
}

int UNIX_ShowFile(const char* path) {
  std::string file = UNIX_PathArgument(path);
  const char* argv[] = {"more", file.c_str(), nullptr};
  // The pager also shows a standard input that is not a terminal, which would swallow the
  // operator's answers when they come from a pipe: it then reads nothing but the file.
  return TheEnv()->RunProgram(argv, !term_is_terminal(kStdin));
}
