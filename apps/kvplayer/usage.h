#pragma once
// What "kvplayer --help" prints: how to start the player, its switches and its exit codes.

#include <string>

namespace kvplayer {

// Exit codes of the player.
constexpr int kExitOk = 0;
constexpr int kExitCloseWithResult = 1;
constexpr int kExitShowNotOpened = 2;
constexpr int kExitNoDisplay = 3;

std::string UsageText();

// True when the command line asks for the usage text ("--help", "-h", "-help").
bool UsageAsked();

}  // namespace kvplayer
