// ProgressBar1 on a terminal: one line on standard error, "[#####.....] position/maximum",
// redrawn in place a few times a second at most.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace tessaly::cli {

class TerminalProgress {
 public:
  // A disabled bar draws nothing.
  TerminalProgress(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}

  void SetMin(int value);
  void SetMax(int value);
  // Position 0 (where every operation leaves the bar) erases the line.
  void SetPosition(int value);
  // Erases the line so that other output starts in the first column; the next position redraws.
  void Clear();
  // For work without steps of its own (an import's decoding, conversion and encoding): the line
  // "[what] N.N s", the time taken so far.
  void DrawBusy(const std::string& what, double seconds);
  bool Enabled() const { return enabled_; }

 private:
  void Draw(bool force);

  std::FILE* out_;
  bool enabled_;
  bool shown_ = false;
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
};

// While it lives, a thread of its own redraws the busy line of `progress` a few times a second
// (from half a second on, so that quick work draws nothing); at its end the line is erased. The
// owner writes nothing to the terminal meanwhile.
class BusyLine {
 public:
  BusyLine(TerminalProgress& progress, std::string what);
  ~BusyLine();
  BusyLine(const BusyLine&) = delete;
  BusyLine& operator=(const BusyLine&) = delete;

 private:
  TerminalProgress& progress_;
  std::jthread thread_;
};

}  // namespace tessaly::cli
