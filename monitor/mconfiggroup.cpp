// The configuration variables a server reported, sorted by name.
#include "mconfiggroup.h"

#include <strings.h>

#include "config_var.h"
#include "csblist.h"

namespace {

// A missing name sorts like the empty name.
const char* NameOf(Config_var* v) { return v->name() ? v->name() : ""; }

}  // namespace

// The list belongs to the group and the destructor deletes it; the variables are deleted only by
// DeleteAll.
MConfigGroup::MConfigGroup() : vars_(new CSbPtrList), count_(0) {}

MConfigGroup::~MConfigGroup() { delete vars_; }

MResult MConfigGroup::First(void*& pos) {
  pos = vars_->GetHeadPosition();
  return MR_OK;
}

MResult MConfigGroup::Next(void*& pos) {
  // A null position stays null, so a loop over the group ends there.
  if (pos) vars_->GetNext(pos);
  return MR_OK;
}

void* MConfigGroup::GetAt(void* pos) { return pos ? vars_->GetAt(pos) : nullptr; }

MResult MConfigGroup::Add(Config_var* v) {
  // Every Add counts, duplicates included.
  count_++;
  for (void* pos = vars_->GetHeadPosition(); pos;) {
    void* here = pos;
    Config_var* other = static_cast<Config_var*>(vars_->GetNext(pos));
    // The new variable goes before the first one whose name is strictly greater, ignoring case, so
    // equal names keep their arrival order: adding "b", then "B", keeps "b" first.
    if (strcasecmp(NameOf(other), NameOf(v)) > 0) {
      vars_->InsertBefore(here, v);
      return MR_OK;
    }
  }
  vars_->AddTail(v);
  return MR_OK;
}

Config_var* MConfigGroup::FindByName(const char* name) {
  if (!name) return nullptr;
  for (void* pos = vars_->GetHeadPosition(); pos;) {
    Config_var* v = static_cast<Config_var*>(vars_->GetNext(pos));
    // The first match in list order; a null name matches nothing.
    if (strcasecmp(NameOf(v), name) == 0) return v;
  }
  return nullptr;
}

void MConfigGroup::DeleteAll() {
  while (!vars_->IsEmpty()) delete static_cast<Config_var*>(vars_->RemoveHead());
  count_ = 0;
}
