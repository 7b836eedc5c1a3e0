// Common base of configuration variables and configuration types: a tag saying which of the
// two an object is, so that code holding a Config_id* can tell them apart.
#ifndef MONITOR_CONFIG_ID_H
#define MONITOR_CONFIG_ID_H

typedef int Config_id_type;

enum {
  CI_VAR = 0,  // a Config_var
  CI_TYPE = 1  // a Config_type
};

class Config_id {
 public:
  explicit Config_id(Config_id_type kind) : _kind(kind) {}
  virtual ~Config_id() {}

  // CI_VAR or CI_TYPE.
  Config_id_type id() const { return _kind; }

 private:
  Config_id_type _kind;
};

#endif
