// A look-ahead true-peak limiter for speech brought up to a loudness: it keeps every output
// sample, and every point between samples as 4x oversampling sees it, at or below a ceiling.
// One gain for all channels, so the image doesn't move. The gain falls over the look-ahead
// before a peak (a smooth attack, no click) and recovers exponentially after it, slowly enough
// that syllables don't pump.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace tessaly {

// The ceiling a loudness match keeps peaks at or below, in dB true peak.
inline constexpr double kTruePeakCeilingDbtp = -1.0;

class PeakLimiter {
 public:
  // Receives interleaved frames as they leave the look-ahead, full scale 1.0.
  using Sink = std::function<void(const float* samples, size_t frames)>;

  PeakLimiter(int sampleRate, int channels, double ceilingDbtp = kTruePeakCeilingDbtp);
  ~PeakLimiter();

  // Takes `frames` interleaved frames; hands `out` those that have passed the look-ahead.
  void Process(const float* samples, size_t frames, const Sink& out);
  // Hands `out` the frames still held, as if silence followed.
  void Finish(const Sink& out);

  // The deepest gain reduction applied so far, in dB (0 when nothing was limited).
  double DeepestReductionDb() const;

 private:
  // One pass of the gain computer. A deep attack changes the gain quickly within the
  // interpolation's reach, so the first stage's output can still rise a little over the ceiling
  // between samples; a second stage, whose gain then barely moves, takes that back.
  class Stage;
  std::unique_ptr<Stage> first_, second_;
  int channels_;
  std::vector<float> between_;  // the first stage's output on its way to the second
  std::vector<float> ready_;    // frames that left, not yet handed on
  void Pass(const Sink& out);   // hands what the first stage let out to the second, then on
  void Send(const Sink& out);
};

}  // namespace tessaly
