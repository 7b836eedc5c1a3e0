// Directory listing.
#ifndef RUNTIME_DIR_LIST_H
#define RUNTIME_DIR_LIST_H

#include <dirent.h>

// 0 for "." and "..", 1 for any other name.
int valid_file_name(const char* name);

class Dir_list {
 public:
  // A new Unix_dir_list for path (delete it when done). Check error() for an open failure.
  static Dir_list* create(const char* path);

  virtual ~Dir_list() {}
  // Next entry name in system order, "." and ".." included; null at the end or on failure
  // (error() then holds errno). The name stays valid until the next call.
  virtual const char* get_next() = 0;
  // errno of the last failure; 0 when none.
  virtual int error() { return m_error; }
  // 0 when the directory holds an entry other than "." and "..", else 1 (also when it
  // cannot be opened; error() is then set). Does not move get_next's position.
  virtual int is_empty() = 0;

 protected:
  Dir_list() : m_error(0) {}
  int m_error;
};

class Unix_dir_list : public Dir_list {
 public:
  // Copies path and opens it; on failure error() is errno and get_next returns null.
  explicit Unix_dir_list(const char* path);
  ~Unix_dir_list() override;
  const char* get_next() override;
  int is_empty() override;

 private:
  Unix_dir_list(const Unix_dir_list&) = delete;
  Unix_dir_list& operator=(const Unix_dir_list&) = delete;
  DIR* m_dir;
  char* m_path;
};

#endif
