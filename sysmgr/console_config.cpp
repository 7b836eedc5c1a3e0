// The console's configuration listing ('c') and editing dialogue ('n').
//
// Values as they are shown and edited (their layout is the type's, see config_type.h):
// integer "-12"; string its text; boolean "True"/"False"; list one element per line, each
// after the first indented by 30 columns; struct "name value, " per member. The dialogue
// reads one answer per line from the console's input, at most 255 characters. An answer
// that is no value of the variable's kind (an integer out of range or not a number, a
// boolean other than True or False) is refused with a message, and nothing is sent.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <iomanip>
#include <iostream>
#include <string>

#include "byte_order.h"
#include "config_error.h"
#include "config_struct_type.h"
#include "config_type.h"
#include "config_var.h"
#include "console.h"
#include "mconfiggroup.h"
#include "mmonitor.h"
#include "mresult.h"
#include "shown_text.h"
#include "terminal.h"

namespace {

const int kIndexWidth = 3;

// The value's bytes read as a big-endian signed 16-bit number; missing bytes count as 0.
short IntValue(Config_var* v) {
  unsigned char b[2] = {0, 0};
  for (unsigned long i = 0; i < 2 && i < v->size() && v->value(); i++) b[i] = v->value()[i];
  return (short)LoadBe16(b);
}

int BoolValue(Config_var* v) { return v->value() && v->size() > 0 && v->value()[0] != 0; }

int BaseType(Config_var* v) { return v->type() ? v->type()->base_type() : -1; }

// Why a variable was not sent.
const char* NotSentReason(MResult rc) {
  switch (rc) {
    case MR_TOO_LARGE:
      return "its value is too large for one message to the server.";
    case MR_NOT_SUPPORTED:
      return "this server does not take configuration variables.";
    default:
      return "the message to the server could not be built or written.";
  }
}

// The setters' errors are not looked at by the console.
void Ignore(Config_error* e) { delete e; }

const long kIntMin = -32768;  // the range of an integer variable: a signed 16-bit number
const long kIntMax = 32767;

int IsBlank(char c) { return c == ' ' || c == '\t'; }

// The answer without the blanks around it.
std::string Trimmed(const char* line) {
  const char* end = line + strlen(line);
  while (IsBlank(*line)) line++;
  while (end > line && IsBlank(end[-1])) end--;
  return std::string(line, end);
}

// Reads a decimal number with an optional sign (blanks around it allowed) into *value.
// Returns 1, or 0 when the answer is not such a number or lies outside kIntMin..kIntMax.
int ParseInt16(const char* line, long* value) {
  std::string text = Trimmed(line);
  size_t i = 0;
  int negative = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  long magnitude = 0;
  for (; i < text.size(); i++) {
    if (text[i] < '0' || text[i] > '9') return 0;
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > -kIntMin) return 0;  // out of range long before any overflow
  }
  long v = negative ? -magnitude : magnitude;
  if (v < kIntMin || v > kIntMax) return 0;
  *value = v;
  return 1;
}

// Reads True or False, in any case (blanks around allowed), into *value. Returns 1, or 0
// for any other answer.
int ParseBoolean(const char* line, int* value) {
  std::string text = Trimmed(line);
  if (strcasecmp(text.c_str(), "True") == 0) {
    *value = 1;
    return 1;
  }
  if (strcasecmp(text.c_str(), "False") == 0) {
    *value = 0;
    return 1;
  }
  return 0;
}

// Reads a list index (base prefixes allowed, blanks around it allowed). Returns 1, or 0
// when the answer is not a number.
int ParseIndex(const char* line, long* index) {
  std::string text = Trimmed(line);
  if (text.empty()) return 0;
  char* end = nullptr;
  *index = strtol(text.c_str(), &end, 0);
  return *end == '\0';
}

// The refusal of an answer that is no value of the variable's kind.
void Refuse(const char* answer, const char* expected) {
  std::cout << "'" << ShownText(answer) << "' is not " << expected << "; nothing is sent."
            << "\n";
}

}  // namespace

int Monitor::ReadAnswer(char* line) {
  std::cout << std::flush;
  if (term_read_line(input_fd_, line, kDialogueLineSize) >= 0) return 1;
  line[0] = '\0';
  return 0;
}

// ---- Listing.

void Monitor::PrintConfigVars() {
  MConfigGroup* group = Server()->GetConfigVars();
  if (!group) {
    std::cout << "<No config variables received>."
              << "\n";
    return;
  }
  void* pos;
  for (group->First(pos); pos; group->Next(pos)) {
    Config_var* v = group->GetVarAt(pos);
    std::cout << std::setw(kConfigNameWidth) << ShownText(v->name()) << " ";
    PrintConfigVar(v);
    std::cout << "\n";
  }
}

void Monitor::PrintConfigVar(Config_var* v) {
  switch (BaseType(v)) {
    case CT_INT:
      PrintConfigInt(v);
      break;
    case CT_STRING:
      PrintConfigString(v);
      break;
    case CT_LIST:
      PrintConfigList(v);
      break;
    case CT_BOOLEAN:
      PrintConfigBoolean(v);
      break;
    case CT_STRUCT:
      PrintConfigStruct(v);
      break;
    default:
      std::cout << "Can't print this var.";
      break;
  }
}

void Monitor::PrintConfigInt(Config_var* v) { std::cout << IntValue(v); }

// The bytes up to the NUL, never past the value.
void Monitor::PrintConfigString(Config_var* v) {
  if (!v->value()) return;
  const char* text = reinterpret_cast<const char*>(v->value());
  std::cout << ShownText(text, strnlen(text, v->size()));
}

void Monitor::PrintConfigBoolean(Config_var* v) { std::cout << (BoolValue(v) ? "True" : "False"); }

void Monitor::PrintConfigList(Config_var* v) {
  for (int i = 0;; i++) {
    Config_var* e = v->get_element(i);
    if (!e) break;
    PrintConfigVar(e);
    std::cout << "\n" << std::setw(kConfigNameWidth) << " ";
    delete e;
  }
}

void Monitor::PrintConfigStruct(Config_var* v) {
  Config_struct_type* t = static_cast<Config_struct_type*>(v->type());
  for (int i = 0; i < t->num_of_elements(); i++) {
    const char* name = t->element_name(i);
    std::cout << ShownText(name) << " ";
    Config_var* e = v->get_element(name);
    if (e) {
      PrintConfigVar(e);
      delete e;
    } else {
      std::cout << "<var not found>"
                << "\n";
    }
    std::cout << ", ";
  }
}

// ---- Editing.

void Monitor::SetConfigVar() {
  char name[kDialogueLineSize];
  std::cout << "\n"
            << "Enter config var name: ";
  ReadAnswer(name);  // at the end of input: an empty name, which names no variable
  MConfigGroup* group = Server()->GetConfigVars();
  if (!group) {
    std::cout << "No config vars available."
              << "\n"
              << "Press 'c'<enter> to load config variables."
              << "\n";
    return;
  }
  Config_var* v = group->FindByName(name);
  if (!v) {
    std::cout << "Can't find variable named '" << name << "'."
              << "\n"
              << "Press 'c' for a list of available config variables."
              << "\n";
    return;
  }
  Config_var* edited = EditConfigVar(v);
  if (!edited) return;
  MResult rc = Server()->SendConfigVar(edited);
  if (rc != MR_OK) {
    std::cout << "'" << name << "' has not been set: " << NotSentReason(rc) << "\n";
    return;
  }
  std::cout << "'" << name << "' has been set. Press 'c' "
            << "\n"
            << "to make sure it has been set correctly."
            << "\n";
  Server()->UpdateConfig();
}

Config_var* Monitor::EditConfigVar(Config_var* v) {
  switch (BaseType(v)) {
    case CT_INT:
      return EditConfigInt(v);
    case CT_STRING:
      return EditConfigString(v);
    case CT_LIST:
      return EditConfigList(v);
    case CT_BOOLEAN:
      return EditConfigBoolean(v);
    case CT_STRUCT:
      return EditConfigStruct(v);
    default:
      std::cout << "The var named '" << ShownText(v->name()) << "' has an invalid type."
                << "\n";
      return nullptr;
  }
}

namespace {

void AskForValue(Config_var* v) {
  std::cout << "Please enter new value for '" << ShownText(v->name()) << "':"
            << "\n";
}

}  // namespace

// A decimal number from -32768 to 32767; anything else is refused.
Config_var* Monitor::EditConfigInt(Config_var* v) {
  std::cout << "This var is an integer. Its current value is: " << IntValue(v) << "."
            << "\n";
  AskForValue(v);
  char line[kDialogueLineSize];
  if (!ReadAnswer(line)) return nullptr;
  long n;
  if (!ParseInt16(line, &n)) {
    Refuse(line, "a decimal number from -32768 to 32767");
    return nullptr;
  }
  unsigned char bytes[2];
  StoreBe16(bytes, (uint16_t)(short)n);
  Ignore(v->set_value(bytes, sizeof bytes));
  return v;
}

Config_var* Monitor::EditConfigString(Config_var* v) {
  std::cout << "This var is a string. Its current value is: ";
  PrintConfigString(v);
  std::cout << "."
            << "\n";
  AskForValue(v);
  char line[kDialogueLineSize];
  if (!ReadAnswer(line)) return nullptr;
  Ignore(v->set_value(line, strlen(line) + 1));
  return v;
}

Config_var* Monitor::EditConfigBoolean(Config_var* v) {
  std::cout << "This var is a boolean. Its current value is: " << (BoolValue(v) ? "True" : "False")
            << "\n";
  AskForValue(v);
  char line[kDialogueLineSize];
  if (!ReadAnswer(line)) return nullptr;
  int truth;
  if (!ParseBoolean(line, &truth)) {
    Refuse(line, "True or False");
    return nullptr;
  }
  unsigned char b = truth ? 1 : 0;
  Ignore(v->set_value(&b, 1));
  return v;
}

Config_var* Monitor::EditConfigList(Config_var* v) {
  std::cout << "This variable is a list. Its current value is:"
            << "\n";
  int count = 0;
  for (;; count++) {
    Config_var* e = v->get_element(count);
    if (!e) break;
    std::cout << std::setw(kIndexWidth) << count << ": ";
    PrintConfigVar(e);
    std::cout << "\n";
    delete e;
  }
  std::cout << "Please choose a list member to edit: "
            << "\n";
  char line[kDialogueLineSize];
  if (!ReadAnswer(line)) return nullptr;
  long index;
  if (!ParseIndex(line, &index) || index < 0 || index >= count) {
    std::cout << "Invalid choice."
              << "\n";
    return nullptr;
  }
  Config_var* e = v->get_element((int)index);
  // An element has no name of its own: the dialogue names it by the list and its index.
  if (e) {
    std::string label =
        std::string(v->name() ? v->name() : "(null)") + "[" + std::to_string(index) + "]";
    Ignore(e->set_name(label.c_str()));
  }
  Config_var* edited = e ? EditConfigVar(e) : nullptr;
  if (edited) Ignore(v->set_element((int)index, edited));
  delete e;
  return edited ? v : nullptr;
}

Config_var* Monitor::EditConfigStruct(Config_var* v) {
  std::cout << "This variable is a struct. Its current value is: "
            << "\n";
  PrintConfigStruct(v);
  std::cout << "\n"
            << "Please choose a structure member to edit: "
            << "\n";
  char name[kDialogueLineSize];
  if (!ReadAnswer(name)) return nullptr;
  Config_var* e = v->get_element(name);
  if (!e) {
    std::cout << "Invalide name"
              << "\n";
    return nullptr;
  }
  Config_var* edited = EditConfigVar(e);
  if (edited) Ignore(v->set_element(name, edited));
  delete e;
  return edited ? v : nullptr;
}
