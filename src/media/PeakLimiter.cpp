#include "media/PeakLimiter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <numbers>
#include <utility>

namespace tessaly {

namespace {

// Points between samples are interpolated from 32 neighbours (15 before, 16 after) by a
// Blackman-windowed sinc, at a quarter, a half and three quarters of the way.
constexpr int kBefore = 15, kAfter = 16, kTaps = kBefore + kAfter + 1;
constexpr int kPhases = 4;
// Headroom under the stated ceiling for what 4x oversampling misses and the 16-bit rounding.
constexpr double kCeilingMarginDb = 0.2;
constexpr double kLookAheadSeconds = 0.005;
constexpr double kReleaseSeconds = 0.05;

using Phase = std::array<double, kTaps>;

std::array<Phase, kPhases> InterpolationTaps() {
  std::array<Phase, kPhases> taps{};
  for (int p = 1; p < kPhases; ++p) {
    double sum = 0;
    for (int t = 0; t < kTaps; ++t) {
      const double d = static_cast<double>(p) / kPhases - (t - kBefore);
      const double x = std::numbers::pi * d;
      const double sinc = std::sin(x) / x;
      const double w = 0.42 + 0.5 * std::cos(x / (kAfter)) + 0.08 * std::cos(2 * x / kAfter);
      taps[p][t] = sinc * w;
      sum += taps[p][t];
    }
    for (double& tap : taps[p]) tap /= sum;  // unity gain at DC
  }
  return taps;
}

const std::array<Phase, kPhases>& Taps() {
  static const std::array<Phase, kPhases> taps = InterpolationTaps();
  return taps;
}

}  // namespace

class PeakLimiter::Stage {
 public:
  Stage(int sampleRate, int channels, double ceilingDbtp);

  // Takes one input frame (nullptr: silence after the end) and adds what leaves to `ready`.
  void Step(const float* frame, std::vector<float>& ready);
  // Steps through silence until every frame taken has left.
  void Drain(std::vector<float>& ready);
  double DeepestReductionDb() const;

 private:
  int channels_;
  size_t lookAhead_;  // frames between the gain's first move and the peak it answers
  double ceiling_;    // linear, a little under the stated one for the interpolation's error
  double releaseCoefficient_;
  // The last input frames, a ring written twice over (at a slot and a ring's length on), so
  // any run of recent frames lies in one piece.
  std::vector<float> history_;
  size_t slots_;
  size_t newest_ = 0;      // ring index of the newest frame
  size_t seen_ = 0;        // frames taken
  size_t sent_ = 0;        // frames that left the look-ahead
  size_t realFrames_ = 0;  // frames of the input, once Drain knows them
  bool draining_ = false;
  std::deque<std::pair<size_t, double>> holdMin_;  // (index, wanted gain), increasing gains
  double envelope_ = 1;                            // after the hold and the release
  std::vector<double> smoothing_;                  // the last lookAhead_ envelope values, a ring
  double smoothingSum_;
  double deepest_ = 1;
};

PeakLimiter::Stage::Stage(int sampleRate, int channels, double ceilingDbtp)
    : channels_(channels),
      lookAhead_(
          std::max<size_t>(1, static_cast<size_t>(std::lround(kLookAheadSeconds * sampleRate)))),
      ceiling_(std::pow(10.0, (ceilingDbtp - kCeilingMarginDb) / 20)),
      releaseCoefficient_(1 - std::exp(-1.0 / (kReleaseSeconds * sampleRate))),
      history_(2 * (lookAhead_ + kTaps) * static_cast<size_t>(channels), 0.0f),
      slots_(lookAhead_ + kTaps),
      smoothing_(lookAhead_, 1.0),
      smoothingSum_(static_cast<double>(lookAhead_)) {}

double PeakLimiter::Stage::DeepestReductionDb() const {
  return deepest_ < 1 ? -20 * std::log10(deepest_) : 0.0;
}

void PeakLimiter::Stage::Drain(std::vector<float>& ready) {
  realFrames_ = seen_;
  draining_ = true;
  while (sent_ < realFrames_) Step(nullptr, ready);
}

void PeakLimiter::Stage::Step(const float* frame, std::vector<float>& ready) {
  const size_t channels = static_cast<size_t>(channels_);
  newest_ = (newest_ + 1) % slots_;
  for (size_t c = 0; c < channels; ++c)
    history_[newest_ * channels + c] = history_[(newest_ + slots_) * channels + c] =
        frame ? frame[c] : 0.0f;
  const size_t n = seen_++;
  // Frame `ago` frames before the newest.
  auto at = [&](size_t ago) { return history_.data() + (newest_ + slots_ - ago) * channels; };
  if (n < static_cast<size_t>(kAfter)) return;

  // The true peak from frame m up to the next, m being kAfter frames back.
  const size_t m = n - kAfter;
  const auto& taps = Taps();
  double peak = 0;
  for (size_t c = 0; c < channels; ++c) {
    peak = std::max(peak, std::abs(static_cast<double>(at(kAfter)[c])));
    const float* oldest = at(kAfter + kBefore) + c;
    for (int p = 1; p < kPhases; ++p) {
      double value = 0;
      for (int t = 0; t < kTaps; ++t)
        value += taps[p][t] * oldest[static_cast<size_t>(t) * channels];
      peak = std::max(peak, std::abs(value));
    }
  }
  const double wanted = peak > ceiling_ ? ceiling_ / peak : 1.0;

  // The lowest gain wanted over the look-ahead, held; then the release; then the attack's ramp,
  // the envelope averaged over the look-ahead, which reaches the held gain at the peak.
  while (!holdMin_.empty() && holdMin_.back().second >= wanted) holdMin_.pop_back();
  holdMin_.emplace_back(m, wanted);
  while (holdMin_.front().first + lookAhead_ <= m) holdMin_.pop_front();
  const double held = holdMin_.front().second;
  envelope_ = held < envelope_ ? held : envelope_ + (held - envelope_) * releaseCoefficient_;
  double& oldest = smoothing_[m % lookAhead_];
  smoothingSum_ += envelope_ - oldest;
  oldest = envelope_;
  const double gain = std::min(1.0, smoothingSum_ / static_cast<double>(lookAhead_));

  // The frame the gain is for: the look-ahead behind m.
  if (m + 1 < lookAhead_) return;
  if (draining_ && sent_ >= realFrames_) return;
  ++sent_;
  deepest_ = std::min(deepest_, gain);
  const size_t ago = kAfter + lookAhead_ - 1;
  for (size_t c = 0; c < channels; ++c) ready.push_back(static_cast<float>(at(ago)[c] * gain));
}

PeakLimiter::PeakLimiter(int sampleRate, int channels, double ceilingDbtp)
    : first_(std::make_unique<Stage>(sampleRate, channels, ceilingDbtp)),
      second_(std::make_unique<Stage>(sampleRate, channels, ceilingDbtp)),
      channels_(channels) {}

PeakLimiter::~PeakLimiter() = default;

double PeakLimiter::DeepestReductionDb() const {
  return first_->DeepestReductionDb() + second_->DeepestReductionDb();
}

void PeakLimiter::Process(const float* samples, size_t frames, const Sink& out) {
  const size_t channels = static_cast<size_t>(channels_);
  for (size_t i = 0; i < frames; ++i) first_->Step(samples + i * channels, between_);
  Pass(out);
}

void PeakLimiter::Finish(const Sink& out) {
  first_->Drain(between_);
  Pass(out);
  second_->Drain(ready_);
  Send(out);
}

void PeakLimiter::Pass(const Sink& out) {
  const size_t channels = static_cast<size_t>(channels_);
  for (size_t i = 0; i < between_.size(); i += channels) second_->Step(&between_[i], ready_);
  between_.clear();
  Send(out);
}

void PeakLimiter::Send(const Sink& out) {
  const size_t channels = static_cast<size_t>(channels_);
  if (!ready_.empty()) out(ready_.data(), ready_.size() / channels);
  ready_.clear();
}

}  // namespace tessaly
