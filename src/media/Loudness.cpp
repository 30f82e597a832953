/*
 * Measures EBU R128 loudness with the libebur128 library and brings a 16-bit clip to a target
 * loudness. LoudnessMeter owns one library state through State and counts the frames added, so
 * Integrated can choose how to measure short clips. IntegratedLoudness builds a fresh meter for
 * each whole clip. MatchLoudness keeps a copy of the clip and hands MatchByRendering a render
 * callback. Each call of that callback scales the copy, passes it through a new PeakLimiter and
 * rewrites the caller's samples, so the last gain tried is the one the caller gets.
 */
#include "media/Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/PeakLimiter.h"

namespace tessaly {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
// The length of one gating block of the integrated measurement.
constexpr size_t kBlockMilliseconds = 400;

// Only out-of-memory becomes an exception; every other library error code is ignored here.
void Check(int error) {
  if (error == EBUR128_ERROR_NOMEM) throw std::bad_alloc();
}

}  // namespace

struct LoudnessMeter::State {
  ebur128_state* meter = nullptr;
  ~State() {
    if (meter) ebur128_destroy(&meter);
  }
};

LoudnessMeter::LoudnessMeter(int sampleRate, int channels)
    : state_(std::make_unique<State>()), sampleRate_(sampleRate), channels_(channels) {
  // A zero or negative rate or channel count skips the library call, so the null check below
  // throws invalid_argument instead.
  if (sampleRate > 0 && channels > 0)
    state_->meter =
        ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                     EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
  if (!state_->meter)
    throw std::invalid_argument("Cannot measure the loudness of " + std::to_string(channels) +
                                " channels at " + std::to_string(sampleRate) + " Hz");
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::Add(const int16_t* samples, size_t frames) {
  Check(ebur128_add_frames_short(state_->meter, samples, frames));
  frames_ += frames;
}

void LoudnessMeter::Add(const float* samples, size_t frames) {
  Check(ebur128_add_frames_float(state_->meter, samples, frames));
  frames_ += frames;
}

double LoudnessMeter::Integrated() const {
  double lufs = kMinusInfinity;
  // For example, 8000 frames at 48000 Hz is 166 ms, which is shorter than a block and so takes the
  // window branch.
  const size_t milliseconds = frames_ * 1000 / static_cast<size_t>(sampleRate_);
  if (milliseconds >= kBlockMilliseconds) {
    ebur128_loudness_global(state_->meter, &lufs);
  } else if (milliseconds > 0) {
    // Too short for a gating block: the whole clip is one block, still held in the meter's
    // 400 ms window.
    ebur128_loudness_window(state_->meter, milliseconds, &lufs);
  }
  // Non-finite results and results under the -70 LUFS gate both become minus infinity, which
  // MatchByRendering treats as silence.
  return std::isfinite(lufs) && lufs >= kSilenceLufs ? lufs : kMinusInfinity;
}

double LoudnessMeter::SamplePeak() const {
  double peak = 0;
  for (int channel = 0; channel < channels_; ++channel) {
    double channelPeak = 0;
    ebur128_sample_peak(state_->meter, static_cast<unsigned>(channel), &channelPeak);
    peak = std::max(peak, channelPeak);
  }
  return peak;
}

double GainFactor(double gainDb) {
  return std::pow(10.0, gainDb / 20.0);
}

double IntegratedLoudness(const PcmAudio& audio) {
  if (audio.Frames() == 0) return kMinusInfinity;
  LoudnessMeter meter(audio.sampleRate, audio.channels);
  meter.Add(audio.samples.data(), audio.Frames());
  return meter.Integrated();
}

double TruePeak(const PcmAudio& audio) {
  if (audio.Frames() == 0) return 0;
  // True peak needs a state in true-peak mode, which LoudnessMeter's state does not use; this one
  // is destroyed before Check can throw.
  ebur128_state* meter =
      ebur128_init(static_cast<unsigned>(audio.channels),
                   static_cast<unsigned long>(audio.sampleRate), EBUR128_MODE_TRUE_PEAK);
  if (!meter) throw std::bad_alloc();
  double peak = 0;
  const int error = ebur128_add_frames_short(meter, audio.samples.data(), audio.Frames());
  for (int channel = 0; error == EBUR128_SUCCESS && channel < audio.channels; ++channel) {
    double channelPeak = 0;
    ebur128_true_peak(meter, static_cast<unsigned>(channel), &channelPeak);
    peak = std::max(peak, channelPeak);
  }
  ebur128_destroy(&meter);
  Check(error);
  return peak;
}

LoudnessMatch MatchByRendering(double sourceLufs, double targetLufs,
                               const std::function<LimitedRendering(double gainDb)>& render) {
  LoudnessMatch match;
  match.sourceLufs = sourceLufs;
  match.targetLufs = targetLufs;
  // The negated comparisons also send NaN to the silent outcome, with every gain left at 0.
  if (!(sourceLufs >= kSilenceLufs) || !(targetLufs >= kSilenceLufs) ||
      !std::isfinite(sourceLufs) || !std::isfinite(targetLufs))
    return match;

  match.wantedGainDb = targetLufs - sourceLufs;
  const double mostGainDb = match.wantedGainDb + kMostExtraGainDb;
  // The result's loudness grows with the gain more slowly the more the limiter takes: each step
  // adds what is missing divided by the growth the last two renderings showed (at first 1 dB
  // per dB), until the result is within a tenth of a unit, or the steps run out.
  constexpr int kRenderings = 6;
  // For example, source -30 and target -16 want 14 dB. If that rendering gives -17.5, the next
  // gain is 15.5. If that gives -16.6, the slope is 0.9 / 1.5 = 0.6, so the next gain is 15.5 +
  // 0.6 / 0.6 = 16.5.
  double gainDb = match.wantedGainDb, slope = 1;
  for (int rendering = 1;; ++rendering) {
    const LimitedRendering result = render(gainDb);
    // The slope is updated only when the gain actually moved, which avoids dividing by zero. The
    // clamp keeps each step between 1 and 20 times what is missing.
    if (rendering > 1 && gainDb != match.gainDb)
      slope = std::clamp((result.lufs - match.resultLufs) / (gainDb - match.gainDb), 0.05, 1.0);
    match.gainDb = gainDb;
    match.limiterDb = result.limiterDb;
    match.resultLufs = result.lufs;
    const double missing = targetLufs - result.lufs;
    if (std::abs(missing) <= 0.1 || rendering == kRenderings || !std::isfinite(result.lufs) ||
        (missing > 0 && gainDb >= mostGainDb))
      break;
    gainDb = std::min(gainDb + missing / slope, mostGainDb);
  }
  // This 1 LU tolerance is looser than the 0.1 that stops the loop.
  match.outcome = std::abs(targetLufs - match.resultLufs) <= kMatchToleranceLu
                      ? LoudnessMatch::Outcome::matched
                      : LoudnessMatch::Outcome::fellShort;
  return match;
}

LoudnessMatch MatchLoudness(PcmAudio& audio, double targetLufs) {
  // The copy is kept because each rendering overwrites `audio`, and every gain must start again
  // from the original samples.
  const PcmAudio source = audio;
  return MatchByRendering(IntegratedLoudness(source), targetLufs, [&](double gainDb) {
    // Dividing by 32768 turns 16-bit samples into full scale 1.0, which AppendSixteenBit undoes.
    const float factor = static_cast<float>(GainFactor(gainDb) / 32768.0);
    std::vector<float> scaled(source.samples.size());
    for (size_t i = 0; i < scaled.size(); ++i) scaled[i] = source.samples[i] * factor;
    audio.samples.clear();
    PeakLimiter limiter(source.sampleRate, source.channels);
    const PeakLimiter::Sink keep = [&](const float* samples, size_t frames) {
      AppendSixteenBit(samples, frames * static_cast<size_t>(source.channels), audio.samples);
    };
    limiter.Process(scaled.data(), source.Frames(), keep);
    // Finish flushes the frames still held in the limiter's look-ahead; without it, the output
    // would be short by those frames.
    limiter.Finish(keep);
    return LimitedRendering{IntegratedLoudness(audio), limiter.DeepestReductionDb()};
  });
}

void AppendSixteenBit(const float* samples, size_t count, std::vector<int16_t>& out) {
  const size_t start = out.size();
  out.resize(start + count);
  for (size_t i = 0; i < count; ++i)
    out[start + i] =
        static_cast<int16_t>(std::lrint(std::clamp(samples[i] * 32768.0f, -32768.0f, 32767.0f)));
}

}  // namespace tessaly
