// Reading a secret from the person at the terminal: whether the program's standard input is a
// terminal, and one line read from it with the echo off (the prompt goes to standard error, so
// piped output stays clean). Called from the main thread of a command-line tool; not for the app.
#pragma once

#include <optional>
#include <string>

namespace quarvel::terminal {

// True when standard input is a terminal (not a pipe or a file).
[[nodiscard]] bool StandardInputIsTerminal();

// Writes `prompt` to standard error, reads one line from standard input with the terminal's echo
// off, restores the terminal (also when the read fails) and ends the prompt's line. None when no
// line could be read (end of input, or the terminal cannot be set up). The line is given without
// its end; the caller owns it and must not log it.
[[nodiscard]] std::optional<std::string> ReadLineWithoutEcho(const std::string& prompt);

}  // namespace quarvel::terminal
