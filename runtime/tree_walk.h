// Walking a directory tree by directory descriptors: every step below a root is opened
// relative to the directory above it, without following a link (O_NOFOLLOW|O_DIRECTORY), and
// files are created and renamed relative to their directory's descriptor. A path is thus
// never looked up twice: swapping a directory of the tree for a link between a check and a
// write cannot send the write elsewhere, whoever else can write in the tree.
//
// Functions return 0 (or a descriptor) on success and the system error number otherwise
// (ELOOP for a link, ENOTDIR for a file standing where a directory belongs).
#ifndef RUNTIME_TREE_WALK_H
#define RUNTIME_TREE_WALK_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace osrt {

// Opens the directory root (a link there is followed: the root is the caller's choice), then
// each component of relative in turn ("a/b/c"; empty components are skipped, "." and ".."
// are refused with EINVAL) relative to the one before, never following a link. With create,
// a missing component is made with exactly mode and its path ("<root>/a/b") appended to
// *made (when made is not null); one that another process made meanwhile is taken as found.
// Returns the descriptor of the last directory (the caller closes it with tree_close), or -1
// with the error number in *error and, in *failed_at (when not null), the path of the entry
// that could not be opened or made.
int tree_open_dir(const char* root, const std::string& relative, bool create, mode_t mode,
                  std::vector<std::string>* made, int* error, std::string* failed_at = nullptr);

// Closes a descriptor of tree_open_dir (nothing for -1).
void tree_close(int dirfd);

// Replaces the entry name of the directory dirfd with a copy of source, with exactly mode:
// a temporary file "<name>.XXXXXX" is created in dirfd (exclusively, never through a link),
// filled, synced and renamed over name within dirfd, so name is either the old entry or the
// complete new file, and a link at name is replaced, not followed. source is opened without
// following a link when follow_source is false. A directory at name is refused (EISDIR).
// name must be a single component (no '/': EINVAL). 0 or the error number; on failure the
// temporary file is gone.
int tree_copy_file_at(int dirfd, const char* name, const char* source, mode_t mode,
                      bool follow_source);

}  // namespace osrt

#endif
