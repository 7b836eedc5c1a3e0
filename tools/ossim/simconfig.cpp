// The simulated server's configuration variables.
#include "simconfig.h"

#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>
#include <strings.h>

#include <vector>

#include "byte_order.h"
#include "wire.h"

namespace {

// Base codes as written in a descriptor's leading u16; Reader::Descriptor refuses any code above
// B_STRUCT, so these five values and their order are part of the wire form.
enum Base { B_INT = 0, B_STRING = 1, B_LIST = 2, B_BOOL = 3, B_STRUCT = 4 };

const int kMaxDepth = 16;  // nesting of lists and structs in the notation and on the wire

// A wire string: a u16 length, then the bytes themselves with no NUL after them, unlike a string
// value.
std::string Text(const std::string& s) { return WireShort((uint16_t)s.size()) + s; }

// A parsed type tree: element holds exactly one entry for a list, and members holds the struct
// members in notation order, which fixes both the descriptor and the order of the value's entries.
struct TypeNode {
  int base = B_INT;
  std::vector<TypeNode> element;  // a list's element type (one entry)
  std::vector<std::pair<std::string, TypeNode>> members;
};

// Writes the descriptor depth first, for example list<int> gives Short(2) then Short(0), and
// struct{a:int} gives Short(4), Short(1), Str("a"), Short(0).
std::string Descriptor(const TypeNode& t) {
  std::string d = WireShort((uint16_t)t.base);
  if (t.base == B_LIST) d += Descriptor(t.element[0]);
  if (t.base == B_STRUCT) {
    d += WireShort((uint16_t)t.members.size());
    for (const auto& m : t.members) d += Text(m.first) + Descriptor(m.second);
  }
  return d;
}

// The value used when the notation gives only a type: a struct gets one zero u32 length per
// member, the same empty entries Value writes for members it is not given, and a list gets no
// entries at all.
std::string InitialValue(const TypeNode& t) {
  switch (t.base) {
    case B_INT:
      return std::string(2, '\0');
    case B_STRING:  // the empty string: its NUL
    case B_BOOL:    // false
      return std::string(1, '\0');
    case B_STRUCT:
      return std::string(4 * t.members.size(), '\0');
    default:
      return std::string();
  }
}

// Recursive-descent reader of the notation.
class Notation {
 public:
  explicit Notation(const std::string& text) : t_(text) {}

  // Reads one type at `depth`, adding one level per list element or struct member, and returns ""
  // or an error message; on error `out` may be half filled and is not used.
  std::string Type(TypeNode& out, int depth) {
    if (depth > kMaxDepth) return "types nest too deeply";
    std::string word = Word();
    if (word == "int")
      out.base = B_INT;
    else if (word == "string")
      out.base = B_STRING;
    else if (word == "bool")
      out.base = B_BOOL;
    else if (word == "list") {
      out.base = B_LIST;
      out.element.resize(1);
      if (!Take('<')) return "list needs <type>";
      std::string err = Type(out.element[0], depth + 1);
      if (!err.empty()) return err;
      if (!Take('>')) return "list needs <type>";
    } else if (word == "struct") {
      out.base = B_STRUCT;
      if (!Take('{')) return "struct needs {name:type,...}";
      // A do-while loop, so a struct needs at least one member: "struct{}" fails because Word
      // returns "" at the '}'.
      do {
        std::string name = Word();
        if (name.empty() || !Take(':')) return "struct member needs name:type";
        out.members.push_back({name, TypeNode()});
        std::string err = Type(out.members.back().second, depth + 1);
        if (!err.empty()) return err;
      } while (Take(','));
      if (!Take('}')) return "struct needs a closing }";
    } else {
      return "unknown type '" + word + "'";
    }
    return std::string();
  }

  // Reads one value of `type` into `out` in its wire value form; it returns "" or an error
  // message.
  std::string Value(const TypeNode& type, std::string& out) {
    switch (type.base) {
      case B_INT: {
        std::string word = Word();
        char* end;
        // Base 0 accepts "0x10" as 16 and "010" as 8, and the cast keeps the low 16 bits, so "-2"
        // becomes 0xFFFE.
        long v = strtol(word.c_str(), &end, 0);
        if (word.empty() || *end != '\0') return "bad integer '" + word + "'";
        out = WireShort((uint16_t)v);
        return std::string();
      }
      case B_STRING: {
        std::string text;
        // Quoted text may hold blanks and punctuation; without a closing quote, only a single word
        // is read.
        if (!Quoted(text)) text = Word();
        out = text + '\0';
        return std::string();
      }
      case B_BOOL: {
        std::string word = Word();
        if (strcasecmp(word.c_str(), "true") == 0)
          out = std::string(1, '\1');
        else if (strcasecmp(word.c_str(), "false") == 0)
          out = std::string(1, '\0');
        else
          return "bad boolean '" + word + "'";
        return std::string();
      }
      case B_LIST: {
        if (!Take('[')) return "list value needs [...]";
        out.clear();
        if (Take(']')) return std::string();
        do {
          std::string e;
          std::string err = Value(type.element[0], e);
          if (!err.empty()) return err;
          // Each element is framed by its u32 length, so [1, 2] of int gives 00000002 0001
          // 00000002 0002.
          out += WireLong((uint32_t)e.size()) + e;
        } while (Take(','));
        return Take(']') ? std::string() : "list value needs a closing ]";
      }
      default: {
        if (!Take('{')) return "struct value needs {name=value,...}";
        // Slots are kept by member position and member names are matched ignoring case, so {B=x}
        // fills member b; a name given twice keeps its last value, and members never named stay
        // empty (a zero length).
        std::vector<std::string> entries(type.members.size());
        if (!Take('}')) {
          do {
            std::string name = Word();
            size_t i = 0;
            while (i < type.members.size() &&
                   strcasecmp(type.members[i].first.c_str(), name.c_str()) != 0)
              i++;
            if (i == type.members.size()) return "no struct member '" + name + "'";
            if (!Take('=')) return "struct member needs name=value";
            std::string err = Value(type.members[i].second, entries[i]);
            if (!err.empty()) return err;
          } while (Take(','));
          if (!Take('}')) return "struct value needs a closing }";
        }
        out.clear();
        // Entries are written in the type's member order, whatever order the names were given in.
        for (const std::string& e : entries) out += WireLong((uint32_t)e.size()) + e;
        return std::string();
      }
    }
  }

  // Gives 1 once only blanks remain; ParseSimVar uses it both to find a type with no value and to
  // reject trailing text.
  int AtEnd() {
    Blanks();
    return p_ == t_.size();
  }

 private:
  // A reference to the caller's text, so the text must outlive the Notation; ParseSimVar keeps it
  // alive for the whole parse.
  const std::string& t_;
  size_t p_ = 0;

  void Blanks() {
    while (p_ < t_.size() && isspace((unsigned char)t_[p_])) p_++;
  }
  int Take(char c) {
    Blanks();
    if (p_ < t_.size() && t_[p_] == c) {
      p_++;
      return 1;
    }
    return 0;
  }
  // A run of characters other than blanks and punctuation of the notation.
  std::string Word() {
    Blanks();
    size_t b = p_;
    while (p_ < t_.size() && !isspace((unsigned char)t_[p_]) &&
           std::string("<>{}[],:=\"").find(t_[p_]) == std::string::npos)
      p_++;
    return t_.substr(b, p_ - b);
  }
  int Quoted(std::string& text) {
    Blanks();
    if (p_ >= t_.size() || t_[p_] != '"') return 0;
    size_t q = p_ + 1;
    std::string s;
    while (q < t_.size() && t_[q] != '"') {
      if (t_[q] == '\\' && q + 1 < t_.size()) q++;
      s += t_[q++];
    }
    if (q >= t_.size()) return 0;  // unterminated: read as a word
    p_ = q + 1;
    text = s;
    return 1;
  }
};

// Wire reader over a body; every read checks the bounds.
class Reader {
 public:
  Reader(const std::string& b, size_t pos) : b_(b), p_(pos) {}
  // Each read returns -1 and leaves p_ unmoved when too few bytes remain, so callers can stop at
  // the first failure.
  int U16(unsigned& v) {
    if (p_ + 2 > b_.size()) return -1;
    v = LoadBe16(reinterpret_cast<const unsigned char*>(b_.data()) + p_);
    p_ += 2;
    return 0;
  }
  int U32(uint32_t& v) {
    if (p_ + 4 > b_.size()) return -1;
    v = LoadBe32(reinterpret_cast<const unsigned char*>(b_.data()) + p_);
    p_ += 4;
    return 0;
  }
  int Bytes(size_t n, std::string& out) {
    // Compares n against the bytes that remain rather than computing p_ + n, so a length such as
    // 0xFFFFFFFF cannot wrap around and pass the check.
    if (n > b_.size() - p_) return -1;
    out = b_.substr(p_, n);
    p_ += n;
    return 0;
  }
  int String(std::string& out) {
    unsigned n;
    return U16(n) ? -1 : Bytes(n, out);
  }
  // Skips a type descriptor.
  int Descriptor(int depth) {
    unsigned base;
    if (depth > kMaxDepth || U16(base)) return -1;
    if (base == B_LIST) return Descriptor(depth + 1);
    if (base == B_STRUCT) {
      unsigned n;
      if (U16(n)) return -1;
      for (unsigned i = 0; i < n; i++) {
        std::string name;
        if (String(name) || Descriptor(depth + 1)) return -1;
      }
      return 0;
    }
    return base <= B_STRUCT ? 0 : -1;
  }
  size_t pos() const { return p_; }

 private:
  const std::string& b_;
  size_t p_;
};

}  // namespace

// Fills only type and value, and leaves var.name as it is; for example "int 0x10" gives type 0000
// and value 0010.
std::string ParseSimVar(const std::string& text, SimVar& var) {
  Notation n(text);
  TypeNode type;
  std::string err = n.Type(type, 0);
  if (!err.empty()) return err;
  std::string value;
  // A type with nothing after it takes its initial value, so "int" gives 0000 and "string" gives a
  // single NUL.
  if (n.AtEnd()) {
    value = InitialValue(type);
  } else {
    err = n.Value(type, value);
    if (!err.empty()) return err;
    if (!n.AtEnd()) return "unexpected text after the value";
  }
  var.type = Descriptor(type);
  var.value = value;
  return std::string();
}

std::string EncodeSimVar(const SimVar& var) {
  return Text(var.name) + var.type + WireLong((uint32_t)var.value.size()) + var.value;
}

// Reads into a local variable and through a copy of pos, and writes both back only after every
// read has succeeded, so on failure var and pos are unchanged.
int DecodeSimVar(const std::string& body, size_t& pos, SimVar& var) {
  Reader r(body, pos);
  SimVar v;
  uint32_t length;
  if (r.String(v.name)) return -1;
  size_t type_start = r.pos();
  if (r.Descriptor(0)) return -1;
  // The type bytes are kept exactly as received, so EncodeSimVar writes them back without changing
  // them.
  v.type = body.substr(type_start, r.pos() - type_start);
  if (r.U32(length) || r.Bytes(length, v.value)) return -1;
  pos = r.pos();
  var = v;
  return 0;
}
