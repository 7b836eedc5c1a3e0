// The terminal side of the live view, over ncurses: the full screen, keys and lines. Thin
// on purpose: what goes where is decided by the layout, what is shown by the model.
#ifndef SYSMGR_TOP_SCREEN_H
#define SYSMGR_TOP_SCREEN_H

#include <string>

class Env;
struct screen;

enum TopStyle { kStyleNormal, kStyleTitle, kStyleHeader, kStyleAlert };

class TopScreen {
 public:
  TopScreen() = default;
  // Restores the terminal when it is still open.
  ~TopScreen();

  // Takes the terminal: alternate screen, no echo, keys one by one (Ctrl-C is a key),
  // hidden cursor, colours when the terminal has them and `colour` allows them (otherwise
  // reverse and bold only). Returns 0, or -1 when standard
  // input or output is not a terminal, or one ncurses cannot drive or that cannot move
  // its cursor (the terminal is left as it was then). The stop signals are caught through
  // env (not owned; it must outlive the screen) while the screen is open.
  int Open(Env* env, bool colour = true);
  // Gives the terminal back exactly as it was: echo, cursor, normal screen. Safe to call
  // twice.
  void Close();
  bool IsOpen() const { return open_; }
  // SIGINT, SIGTERM or SIGHUP arrived since Open: the view should end. While the screen
  // is open these signals only set this flag (and cut short a wait), so that the terminal
  // is always given back by Close before the program ends.
  bool StopRequested() const;

  int Rows() const;
  int Cols() const;
  // The next key as a TopKey or character code, or -1 when none is waiting. Never blocks.
  int ReadKey();

  // Drawing: Clear, then Put lines, then Show sends what differs from the screen shown.
  void Clear();
  // Writes text at line y from column x, cut at the right edge, in a style.
  void Put(int y, int x, const std::string& text, TopStyle style = kStyleNormal);
  // Fills line y with a style's background (for title bars).
  void Bar(int y, TopStyle style);
  void Show();
  // Makes the next Show send the whole screen, for when something else wrote on the
  // terminal meanwhile.
  void Repaint();

 private:
  Env* env_ = nullptr;
  struct screen* screen_ = nullptr;  // the ncurses screen while open
  bool open_ = false;
  bool colours_ = false;

  int Attributes(TopStyle style) const;
  // Whether the terminal can move the cursor anywhere (a "dumb" one cannot).
  static bool CanDraw();
  TopScreen(const TopScreen&) = delete;
  TopScreen& operator=(const TopScreen&) = delete;
};

#endif
