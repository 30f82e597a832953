/*
 * Draws the progress line on one stream, either as a bar made from min_, max_ and position_ or as
 * a busy timer that BusyLine's thread redraws. shown_ records whether a line is on screen, so
 * Clear writes only then. Bar redraws come at most once every 100 ms unless forced, and SetMax
 * forces one while the line is shown.
 */
#include "cli/TerminalProgress.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace tessaly::cli {

namespace {
constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}  // namespace

void TerminalProgress::SetMin(int value) {
  min_ = value;
}

void TerminalProgress::SetMax(int value) {
  max_ = value;
  if (shown_) Draw(true);
}

void TerminalProgress::SetPosition(int value) {
  position_ = value;
  if (value == 0) {
    Clear();
    return;
  }
  Draw(false);
}

void TerminalProgress::Clear() {
  if (!shown_) return;
  // The carriage return moves back to the first column, and ESC [K erases to the end of the line.
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  shown_ = false;
}

void TerminalProgress::DrawBusy(const std::string& what, double seconds) {
  if (!enabled_) return;
  std::fprintf(out_, "\r[%s] %.1f s\033[K", what.c_str(), seconds);
  std::fflush(out_);
  shown_ = true;
}

BusyLine::BusyLine(TerminalProgress& progress, std::string what) : progress_(progress) {
  if (!progress.Enabled()) return;
  thread_ = std::jthread([this, what = std::move(what)](std::stop_token stop) {
    const auto start = std::chrono::steady_clock::now();
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate never holds, so only a stop or the timeout ends the wait; wait returns true
    // only when the whole interval passed with no stop requested.
    auto wait = [&](std::chrono::milliseconds interval) {
      return !wake.wait_for(lock, stop, interval, [] { return false; }) && !stop.stop_requested();
    };
    // Work that ends within 500 ms draws nothing.
    if (!wait(std::chrono::milliseconds(500))) return;
    do {
      const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
      progress_.DrawBusy(what, taken.count());
    } while (wait(std::chrono::milliseconds(200)));
  });
}

BusyLine::~BusyLine() {
  if (!thread_.joinable()) return;
  // The stop wakes the thread's wait at once, so the join does not sit out the rest of a 200 ms
  // interval.
  thread_.request_stop();
  thread_.join();
  progress_.Clear();
}

void TerminalProgress::Draw(bool force) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  // Positions set between redraws are skipped, and the latest one shows at the next draw that gets
  // through.
  if (!force && shown_ && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;

  long long span = static_cast<long long>(max_) - min_;
  long long done = static_cast<long long>(position_) - min_;
  // With min 0, max 200 and position 50, 50*30/200 gives 7 filled cells; a span of 0 or less gives
  // an empty bar. The long long math keeps done*kBarWidth from overflowing int.
  int filled = span > 0 ? static_cast<int>(std::clamp(done, 0LL, span) * kBarWidth / span) : 0;
  char bar[kBarWidth + 1];
  std::fill_n(bar, filled, '#');
  std::fill_n(bar + filled, kBarWidth - filled, '.');
  bar[kBarWidth] = '\0';
  std::fprintf(out_, "\r[%s] %d/%d\033[K", bar, position_, max_);
  std::fflush(out_);
  shown_ = true;
}

}  // namespace tessaly::cli
