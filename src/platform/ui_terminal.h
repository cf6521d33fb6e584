// The console backend (ui_console.h) on the process's own terminal, one implementation per
// system (posix/ui_terminal.cpp, win32/ui_terminal.cpp): on Linux the keys are read one at a
// time and the path is edited in place in raw mode, the terminal's mode restored on every way
// out; the Windows console takes one command a line, in UTF-8.
//
// Errors: none; a terminal whose mode cannot be switched reads as the end of the input.
#pragma once

#include <memory>

#include "platform/transcript.h"
#include "platform/ui.h"

namespace platform {

// A console backend on the process's standard input and output; when the input is a
// terminal, dialog keys are read one at a time and the path is edited in place, in raw mode
// (the terminal's mode restored after each key or edit). While it waits on the terminal,
// Ctrl+C, SIGINT, SIGTERM and SIGHUP end the wait as the end of the input does (a signal the
// process ignores stays ignored), and every later interaction answers at once in the same
// way: the run ends as a cancellation, its end message posted.
std::unique_ptr<Ui> MakeTerminalUi(Transcript transcript);

// For the console backend: the interrupting signals caught while it waits for one interaction
// on a terminal, from before it draws until it has its answer, so that none of them finds the
// terminal undone; held as long as the handle lives. Null when not on a terminal (and on
// Windows, whose console has no such signals).
std::shared_ptr<void> WatchInterrupts(bool on_terminal);

}  // namespace platform
