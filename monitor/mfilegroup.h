// Access counters of the files that players play, one MFileStat per file name.
#ifndef MONITOR_MFILEGROUP_H
#define MONITOR_MFILEGROUP_H

#include <string_view>
#include <unordered_map>

#include "mgroup.h"
#include "mresult.h"

class CSbPtrList;

class MFileStat {
 public:
  MFileStat();
  explicit MFileStat(const char* name);
  ~MFileStat();

  // Own copy; null clears it. Renaming moves the name epoch on (see MFileGroup).
  void SetFileName(const char* name);
  static unsigned long NameEpoch() { return name_epoch_; }
  const char* FileName() const { return file_name_; }
  int AddAccess();   // total and current +1; returns the current count
  int AccessDone();  // current -1; returns the current count
  int TotalAccesses() const { return total_; }
  int CurrentAccesses() const { return current_; }

 private:
  char* file_name_;
  int total_;
  int current_;
  static unsigned long name_epoch_;

  MFileStat(const MFileStat&) = delete;
  MFileStat& operator=(const MFileStat&) = delete;
};

// Owns its file statistics; entries are never removed until DeleteAllFileStats. A name
// index beside the list finds the entry a walk from the head meets first in constant time;
// it rebuilds itself after an entry was renamed (MFileStat::NameEpoch).
class MFileGroup : public MGroup {
 public:
  MFileGroup();
  virtual ~MFileGroup();

  MResult First(void*& pos) override;
  MResult Next(void*& pos) override;
  void* GetAt(void* pos) override;
  int Number() override { return count_; }
  MFileStat* GetFileAt(void* pos) { return static_cast<MFileStat*>(GetAt(pos)); }

  void DeleteAllFileStats();
  // First entry whose name equals name byte for byte; null for a null name or none.
  MFileStat* FindFileStatByName(const char* name);
  // Counts one access (creating the entry at the head when new); returns the file's
  // current access count.
  int UpdateFileStat(const char* name);
  // Ends one access: MR_OK, or MR_NO_FILE_STATS when the file has no entry.
  MResult FileDone(const char* name);

 private:
  CSbPtrList* stats_;
  int count_;
  // Keys are the entries' own names: an entry renamed moves the epoch on, and every use of
  // the index refreshes it first, so no key outlives the name it points to.
  std::unordered_map<std::string_view, MFileStat*> by_name_;
  unsigned long names_epoch_;  // MFileStat::NameEpoch() when by_name_ was built
  // Entries recent lookups found, by the address of the name looked up (players share one
  // copy of each name, so a busy server's handful of files come back under the same few
  // addresses). A slot is used only when the entry's name still equals the text, which
  // settles most lookups without hashing the name; an entry stays what the index gives for
  // its name until the index changes, which clears the slots.
  static const int kRecentSlots = 8;
  struct Recent {
    const char* name;
    MFileStat* stat;
  };
  Recent recent_[kRecentSlots];

  void ForgetRecent();

  void RefreshNameIndex();
  MFileGroup(const MFileGroup&) = delete;
  MFileGroup& operator=(const MFileGroup&) = delete;
};

#endif
