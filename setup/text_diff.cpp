// Unified diff (see text_diff.h).
#include "text_diff.h"

#include <vector>

namespace {

const size_t kContext = 3;

struct Lines {
  std::vector<std::string> text;
  bool last_has_end = true;
};

Lines Split(const std::string& s) {
  Lines lines;
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) {
      lines.text.push_back(s.substr(start));
      lines.last_has_end = false;
      break;
    }
    lines.text.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// One line of the edit script: ' ' kept, '-' removed (index into a), '+' added (into b).
struct Edit {
  char op;
  size_t a;
  size_t b;
};

std::vector<Edit> Script(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<Edit> edits;
  size_t n = a.size(), m = b.size();
  if (static_cast<long long>(n + 1) * static_cast<long long>(m + 1) > DIFF_MAX_CELLS) {
    for (size_t i = 0; i < n; ++i) edits.push_back({'-', i, 0});
    for (size_t j = 0; j < m; ++j) edits.push_back({'+', n, j});
    return edits;
  }
  // lcs[i][j]: the longest common subsequence of a[i..] and b[j..].
  std::vector<std::vector<unsigned>> lcs(n + 1, std::vector<unsigned>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1
                               : (lcs[i + 1][j] > lcs[i][j + 1] ? lcs[i + 1][j] : lcs[i][j + 1]);
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      edits.push_back({' ', i++, j++});
    } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
      edits.push_back({'-', i++, j});  // removals first, as diff -u shows them
    } else {
      edits.push_back({'+', i, j++});
    }
  }
  return edits;
}

std::string Range(size_t start, size_t count) {
  // diff -u: "l,s" with l the first line (1-based); an empty range names the line before.
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

}  // namespace

std::string DIFF_Unified(const std::string& before, const std::string& after,
                         const std::string& before_label, const std::string& after_label) {
  if (before == after) return "";
  Lines a = Split(before), b = Split(after);
  std::vector<Edit> edits = Script(a.text, b.text);
  std::string out = "--- " + before_label + "\n+++ " + after_label + "\n";
  size_t k = 0;
  while (k < edits.size()) {
    // The next change, and the hunk around it: context before, then changes joined while
    // fewer than 2 * kContext kept lines separate them, then context after.
    size_t change = k;
    while (change < edits.size() && edits[change].op == ' ') ++change;
    if (change == edits.size()) break;
    size_t begin = change >= k + kContext ? change - kContext : k;
    size_t end = change;
    for (;;) {
      while (end < edits.size() && edits[end].op != ' ') ++end;
      size_t kept = end;
      while (kept < edits.size() && edits[kept].op == ' ') ++kept;
      if (kept < edits.size() && kept - end <= 2 * kContext) {
        end = kept;
        continue;
      }
      end = kept - end > kContext ? end + kContext : kept;
      break;
    }
    size_t a_start = edits[begin].a, b_start = edits[begin].b, a_count = 0, b_count = 0;
    std::string body;
    for (size_t e = begin; e < end; ++e) {
      const Edit& edit = edits[e];
      bool from_a = edit.op != '+';
      const Lines& side = from_a ? a : b;
      size_t index = from_a ? edit.a : edit.b;
      body += edit.op + side.text[index] + "\n";
      if (index + 1 == side.text.size() && !side.last_has_end)
        body += "\\ No newline at end of file\n";
      if (edit.op != '+') ++a_count;
      if (edit.op != '-') ++b_count;
    }
    out += "@@ -" + Range(a_start, a_count) + " +" + Range(b_start, b_count) + " @@\n" + body;
    k = end;
  }
  return out;
}
