// The configuration variables a server reported, kept sorted by name (case-insensitive,
// equal names in order of arrival).
#ifndef MONITOR_MCONFIGGROUP_H
#define MONITOR_MCONFIGGROUP_H

#include "mgroup.h"
#include "mresult.h"

class CSbPtrList;
class Config_var;

class MConfigGroup : public MGroup {
 public:
  MConfigGroup();
  // Frees the list only; the variables stay alive (DeleteAll destroys them).
  virtual ~MConfigGroup();

  MResult First(void*& pos) override;
  MResult Next(void*& pos) override;
  void* GetAt(void* pos) override;
  int Number() override { return count_; }
  Config_var* GetVarAt(void* pos) { return static_cast<Config_var*>(GetAt(pos)); }

  // Inserts v before the first variable whose name sorts after v's name. Returns MR_OK.
  // The group does not take ownership; DeleteAll destroys what it holds.
  MResult Add(Config_var* v);
  // First variable whose name equals name ignoring case, or null.
  Config_var* FindByName(const char* name);
  void DeleteAll();

 private:
  CSbPtrList* vars_;
  int count_;

  MConfigGroup(const MConfigGroup&) = delete;
  MConfigGroup& operator=(const MConfigGroup&) = delete;
};

#endif
