// A unified diff of two texts, line by line, for showing what a rewrite of a file changes.
#ifndef SETUP_TEXT_DIFF_H
#define SETUP_TEXT_DIFF_H

#include <string>

// The unified diff of before and after ("--- before_label", "+++ after_label", then hunks
// with up to 3 lines of context, as diff -u writes them); "" when the texts are equal. A
// missing line end at the end of either text is marked "\ No newline at end of file". Texts
// too long for the line-by-line comparison (more than DIFF_MAX_CELLS line pairs) are shown
// as one hunk that removes every old line and adds every new one.
std::string DIFF_Unified(const std::string& before, const std::string& after,
                         const std::string& before_label, const std::string& after_label);

const long long DIFF_MAX_CELLS = 4000000;

#endif
