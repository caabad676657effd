#pragma once
// The player's way up and down: module initialisation, then the start-up sequence from
// the choice of the log to the exit code.

namespace kvplayer {

// Parses the command line, records the program path and the start time.
void InitModule(int argc, char** argv);

// The installed log: a file log next to the program for "filelog" (which wins), the
// debugger output for "log", else the null log stays.
void ChooseLog();

// Runs the player after InitModule; result: the process exit code.
int Run();

}  // namespace kvplayer
