// The live view's terminal, through ncurses.
#include "top_screen.h"

#include <curses.h>

#include "env.h"
#include "out_of_memory.h"
#include "terminal.h"
#include "top_model.h"

namespace {

const int kStdin = 0;
const int kStdout = 1;
const int kEscapeDelayMs = 25;  // how long a lone Escape waits for the rest of a sequence

int Translate(int ch) {
  switch (ch) {
    case KEY_UP:
      return kKeyUp;
    case KEY_DOWN:
      return kKeyDown;
    case KEY_PPAGE:
      return kKeyPageUp;
    case KEY_NPAGE:
      return kKeyPageDown;
    case KEY_HOME:
      return kKeyHome;
    case KEY_END:
      return kKeyEnd;
    case KEY_BACKSPACE:
    case 127:
    case 8:
      return kKeyBackspace;
    case KEY_ENTER:
    case '\n':
    case '\r':
      return kKeyEnter;
    case 27:
      return kKeyEscape;
    case KEY_RESIZE:
      return kKeyResize;
    default:
      return ch;
  }
}

// Run when the program ends out of memory with the screen open: the terminal is given back
// before the message, so that the message is readable and the shell usable.
void RestoreForExit() {
  curs_set(1);
  endwin();
}

}  // namespace

TopScreen::~TopScreen() { Close(); }

bool TopScreen::CanDraw() {
  char name[] = "cup";
  const char* cup = tigetstr(name);  // a string capability: null when the terminal lacks it
  return cup != nullptr && cup[0] != '\0';
}

int TopScreen::Open(Env* env, bool colour) {
  if (!term_is_terminal(kStdout) || !term_is_terminal(kStdin)) return -1;
  env_ = env;
  env_->CatchStopSignals();  // before ncurses, which then leaves these signals to us
  screen_ = newterm(nullptr, stdout, stdin);
  if (!screen_) {
    env_->RestoreStopSignals();
    return -1;
  }
  open_ = true;
  oom_push_hook(RestoreForExit);
  if (!CanDraw()) {  // a terminal that cannot place the cursor would show only garbage
    Close();
    return -1;
  }
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  curs_set(0);
  if (colour && has_colors() && start_color() == OK) {
    use_default_colors();
    init_pair(1, COLOR_BLACK, COLOR_CYAN);
    init_pair(2, COLOR_CYAN, -1);
    init_pair(3, COLOR_WHITE, COLOR_RED);
    colours_ = true;
  }
  return 0;
}

void TopScreen::Close() {
  if (!open_) return;
  oom_pop_hook(RestoreForExit);
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  env_->RestoreStopSignals();
  open_ = false;
}

bool TopScreen::StopRequested() const { return env_ && env_->StopRequested(); }

int TopScreen::Rows() const { return LINES; }
int TopScreen::Cols() const { return COLS; }

int TopScreen::ReadKey() {
  int ch = getch();
  return ch == ERR ? -1 : Translate(ch);
}

int TopScreen::Attributes(TopStyle style) const {
  switch (style) {
    case kStyleTitle:
      return colours_ ? COLOR_PAIR(1) : A_REVERSE;
    case kStyleHeader:
      return colours_ ? COLOR_PAIR(2) | A_BOLD : A_BOLD;
    case kStyleAlert:
      return colours_ ? COLOR_PAIR(3) | A_BOLD : A_REVERSE | A_BOLD;
    default:
      return A_NORMAL;
  }
}

void TopScreen::Clear() { erase(); }

void TopScreen::Put(int y, int x, const std::string& text, TopStyle style) {
  if (y < 0 || y >= LINES || x < 0 || x >= COLS) return;
  int attrs = Attributes(style);
  attron(attrs);
  mvaddnstr(y, x, text.c_str(), COLS - x);
  attroff(attrs);
}

void TopScreen::Bar(int y, TopStyle style) {
  if (y < 0 || y >= LINES) return;
  int attrs = Attributes(style);
  attron(attrs);
  mvhline(y, 0, ' ', COLS);
  attroff(attrs);
}

void TopScreen::Show() { refresh(); }

void TopScreen::Repaint() { clearok(curscr, TRUE); }
