/*
 * Turns SIGINT, SIGTERM and SIGHUP, or console Ctrl-C and Ctrl-Break, into a request on one shared
 * stop source, and keeps the first signal's number for the exit status. On POSIX the signals are
 * blocked and a detached thread waits for them with sigwait; on Windows a console handler calls
 * the same Received.
 */
#include "cli/Interrupt.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace tessaly::cli {

namespace {

std::stop_source& Source() {
  static std::stop_source source;
  return source;
}

std::atomic<int> received{0};
std::atomic<bool> atPrompt{false};

// The first signal asks the command to stop; a second one, or one while a question waits,
// ends the program as the signal would have.
void Received(int signal) {
  int expected = 0;
  // Only the first signal wins the exchange from 0. A later one, or the first while an AtPrompt
  // lives, exits at once with 128 plus its number, such as 130 for 2.
  if (received.compare_exchange_strong(expected, signal) && !atPrompt.load()) {
    Source().request_stop();
    return;
  }
  std::_Exit(128 + signal);
}

#ifdef _WIN32
BOOL WINAPI ConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // Console events are given the numbers 2 and 15, so exit statuses read as those of SIGINT and
  // SIGTERM.
  Received(event == CTRL_C_EVENT ? 2 : 15);
  return TRUE;
}
#endif

}  // namespace

void WatchInterrupts() {
#ifdef _WIN32
  ::SetConsoleCtrlHandler(ConsoleControl, TRUE);
#else
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  if (::pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  std::thread([signals] {
    for (;;) {
      int signal = 0;
      if (::sigwait(&signals, &signal) == 0) Received(signal);
    }
  }).detach();
#endif
}

std::stop_token InterruptStop() {
  return Source().get_token();
}

int InterruptExitStatus() {
  int signal = received.load();
  return signal ? 128 + signal : 0;
}

AtPrompt::AtPrompt() {
  atPrompt = true;
  // A signal that arrived before the question began also ends the program here.
  if (received.load()) std::_Exit(128 + received.load());
}

AtPrompt::~AtPrompt() {
  atPrompt = false;
}

}  // namespace tessaly::cli
