// Ctrl-C and a request to end (SIGINT, SIGTERM; on Windows the console's Ctrl-C and Ctrl-Break)
// turned into the stop the operations already check: the running command ends as a stopped one,
// rolling back what it had not committed and removing its temporaries, and the program then
// exits with 128 + the signal's number. A second signal ends the program at once.
#pragma once

#include <stop_token>

namespace tessaly::cli {

// Starts watching; call first in main, before any thread starts, so that every thread inherits
// the blocked signals and only the watcher receives them.
void WatchInterrupts();

// The stop a signal sets.
std::stop_token InterruptStop();

// The exit status for the signal received (130 for SIGINT, 143 for SIGTERM), 0 when none came.
int InterruptExitStatus();

// While the program waits at a question on the terminal, a signal ends it at once: nothing is
// being written then.
class AtPrompt {
 public:
  AtPrompt();
  ~AtPrompt();
  AtPrompt(const AtPrompt&) = delete;
  AtPrompt& operator=(const AtPrompt&) = delete;
};

}  // namespace tessaly::cli
