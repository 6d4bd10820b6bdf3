#pragma once
// Ctrl-C in the console: the one owner of SIGINT in the program.
//
// While a Scope lives, Ctrl-C never ends the program: it is noted (`pressed`) and wakes a wait for
// a key (`wakeFd` becomes readable), and whoever waits asks. Outside every Scope, SIGINT does what
// it did before the first one (a script or a pipe ends at Ctrl-C). Scopes nest: the handler is
// installed by the first and the one before it put back when the last ends.
//
//   const CtrlC::Scope ctrlC;            // a move of the clock, or the whole run at a terminal
//   ...
//   if (CtrlC::pressed()) stop();        // the waits of a command ask
//   CtrlC::clear();                      // a new line: a Ctrl-C from now on is its command's
//
// The terminal's prompt clears it before it reads a line, waits for a key or for `wakeFd`, and
// drops the line being typed when Ctrl-C came before the line was entered; a Ctrl-C that came
// once the line was entered stays pressed, for the command the line runs.
namespace velnoria {

class CtrlC {
 public:
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

  // Whether Ctrl-C was pressed since the last `clear` (within a Scope).
  static bool pressed();
  // Forgets a Ctrl-C pressed before, and the wake-up it left.
  static void clear();
  // A descriptor that becomes readable when Ctrl-C is pressed within a Scope (-1 where none could
  // be made); `clear` empties it.
  static int wakeFd();
};

}  // namespace velnoria
