#include "audio/MicroTalkEncoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "audio/MicroTalkTables.h"

namespace tessaly {
namespace {

constexpr int kSub = kMtSubframeSamples;
constexpr int kOrder = kMtOrder;
constexpr int kGuard = 5;  // the half-band interpolation reaches 5 positions either side
// Weighting filter W(z) = A(z/g1) / A(z/g2): the error is judged with the spectral envelope's
// shape, so the noise hides under the formants and stays low where the source is quiet.
// These values keep the waveform SNR above a plain residual coder's at the same size on recorded
// speech while the noise follows the envelope (bench_microtalk measures both).
// Full band, whose innovation reaches every frequency, follows the envelope more closely.
constexpr double kGamma1 = 0.97, kGamma2 = 0.4;
constexpr double kGammaFull1 = 0.98, kGammaFull2 = 0.3;
constexpr float kInterpolation[3] = {0.597385942935943603515625f, -0.114591561257839202880859375f,
                                     0.01803267933428287506103515625f};

// The prefix code of the multipulse excitation, per state: the bits of each command.
struct Code {
  uint32_t bits = 0;
  int length = 0;
  int command = -1;
};
struct PrefixCode {
  Code pulse[2][13];  // values -6..6
  Code escape[2], run[2];

  PrefixCode() {
    for (int model = 0; model < 2; ++model) {
      Code best[29];
      for (int i = 0; i < 256; ++i) {
        int command = kMtCodebooks[model][i];
        int length = kMtCommands[command].length;
        if (best[command].command < 0)
          best[command] = {static_cast<uint32_t>(i) & ((1u << length) - 1), length, command};
      }
      for (int command = 4; command < 29; ++command) {
        if (best[command].command < 0) continue;
        Code& slot = pulse[model][kMtCommands[command].pulse + 6];
        if (slot.command < 0 || best[command].length < slot.length) slot = best[command];
      }
      escape[model] = best[model == 0 ? 0 : 1];
      run[model] = best[model == 0 ? 2 : 3];
    }
  }
};
const PrefixCode& Codes() {
  static const PrefixCode codes;
  return codes;
}

// Estimated bits of a value in the multipulse code (zeros mostly go in runs) and in the RELP code.
float PulseBits(int magnitude) {
  static constexpr float kBits[8] = {0.45f, 2.4f, 3.6f, 4.5f, 5.5f, 6.5f, 7.5f, 9.0f};
  return magnitude < 7 ? kBits[magnitude] : kBits[7] + static_cast<float>(magnitude - 7);
}
float RelpBits(int magnitude) {
  return magnitude == 0 ? 1.0f : 2.0f;
}

// Writes (or, with no writer, counts) the innovation values at `count` positions.
int WriteInnovation(MtBitWriter* out, const int16_t* values, int count, bool multipulse) {
  int bits = 0;
  auto put = [&](uint32_t v, int n) {
    if (out) out->Put(v, n);
    bits += n;
  };
  if (!multipulse) {
    for (int k = 0; k < count; ++k) {
      if (values[k] == 0) {
        put(0, 1);
      } else {
        put(1, 1);
        put(values[k] > 0 ? 1 : 0, 1);
      }
    }
    return bits;
  }
  const PrefixCode& codes = Codes();
  int model = 0;
  for (int k = 0; k < count;) {
    int zeros = 0;
    while (k + zeros < count && values[k + zeros] == 0 && zeros < 70) ++zeros;
    if (zeros >= 7) {
      put(codes.run[model].bits, codes.run[model].length);
      put(static_cast<uint32_t>(zeros - 7), 6);
      model = 0;
      k += zeros;
      continue;
    }
    int v = values[k];
    int magnitude = std::abs(v);
    if (magnitude <= 6) {
      const Code& c = codes.pulse[model][v + 6];
      put(c.bits, c.length);
      model = kMtCommands[c.command].nextModel;
    } else {
      put(codes.escape[model].bits, codes.escape[model].length);
      for (int i = 7; i < magnitude; ++i) put(1, 1);
      put(0, 1);
      put(v > 0 ? 1 : 0, 1);
      model = 1;
    }
    ++k;
  }
  return bits;
}

// Levinson-Durbin on r[0..12]: the error filter a (a[0] = 1) and reflection coefficients in the
// decoder's sign (y[n] = e[n] - rc[0] y[n-1] for one coefficient).
void Levinson(const double* r, double* a, double* rc) {
  std::fill(a, a + kOrder + 1, 0.0);
  std::fill(rc, rc + kOrder, 0.0);
  a[0] = 1;
  double error = r[0];
  if (error <= 0) return;
  for (int i = 1; i <= kOrder; ++i) {
    double acc = 0;
    for (int j = 0; j < i; ++j) acc += a[j] * r[i - j];
    double k = std::clamp(-acc / error, -0.995, 0.995);
    rc[i - 1] = k;
    double previous[kOrder + 1];
    std::copy(a, a + kOrder + 1, previous);
    for (int j = 1; j < i; ++j) a[j] = previous[j] + k * previous[i - j];
    a[i] = k;
    error *= 1 - k * k;
    if (error <= r[0] * 1e-9) break;
  }
}

int NearestIndex(double value, int first, int last) {
  int best = first;
  double bestDistance = 1e9;
  for (int i = first; i <= last; ++i) {
    double d = std::abs(value - static_cast<double>(kMtReflectionTable[i]));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// One synthesis step of the decoder: the output for excitation `x` from the memory (newest first).
inline float SynthesisStep(float x, const float* lpc, float* memory) {
  for (int k = 0; k < kOrder; ++k) x += lpc[k] * memory[k];
  for (int k = kOrder - 1; k > 0; --k) memory[k] = memory[k - 1];
  memory[0] = x;
  return x;
}

class Encoder {
 public:
  Encoder(const int16_t* samples, size_t count, size_t stride, const MtEncodeSettings& settings)
      : settings_(settings), count_(count) {
    input_.resize(count);
    for (size_t i = 0; i < count; ++i) input_[i] = samples[i * stride];
    synth_.SetHeader(settings.header);
    for (int i = 0; i < 64; ++i) gains_[i] = synth_.FixedGain(i);
    halfBand_ = settings.header.halfBand;
    positions_ = halfBand_ ? kSub / 2 : kSub;
    const double rate = 22050;  // the lag window's width in samples is what matters
    for (int k = 0; k <= kOrder; ++k) {
      double w = 2 * std::numbers::pi * 50 * k / rate;
      lagWindow_[k] = std::exp(-0.5 * w * w);
    }
  }

  std::vector<MtCodedFrame> Run() {
    const size_t frames = (count_ + kMtFrameSamples - 1) / kMtFrameSamples;
    std::vector<MtCodedFrame> out(frames);
    // The clip's budget where speech needs it: a pause (a frame under RMS 100) gets what a frame
    // with next to no innovation costs (its running average), and before each speech frame the
    // budget left, less the pauses still to come, is shared among the speech frames left (at
    // most three times the average each, so that a short line in a long pause isn't asked for
    // more than the code can spend).
    const double rev3Bits = settings_.rev3 ? 8 + 4 : 0;
    std::vector<bool> active(frames);
    size_t speechLeft = 0;
    for (size_t f = 0; f < frames; ++f) {
      double level = 0;
      for (int i = 0; i < kMtFrameSamples; ++i) {
        const float v = Sample(static_cast<ptrdiff_t>(f * kMtFrameSamples) + i);
        level += static_cast<double>(v) * v;
      }
      active[f] = level >= 100.0 * 100.0 * kMtFrameSamples;
      speechLeft += active[f] ? 1 : 0;
    }
    size_t pausesLeft = frames - speechLeft;
    double pauseBits = 12 * 5.5 + 4 * (18 + (halfBand_ ? 2 : 0) + 28) + rev3Bits;
    double pauseSum = 0;
    int pauseCount = 0;
    const double budget = settings_.bitsPerFrame * static_cast<double>(frames);
    double spent = 0;
    for (size_t f = 0; f < frames; ++f) {
      double plan = pauseBits;
      if (active[f]) {
        const double left = budget - spent - pauseBits * static_cast<double>(pausesLeft);
        plan = std::clamp(left / static_cast<double>(speechLeft), 0.3 * settings_.bitsPerFrame,
                          3 * settings_.bitsPerFrame);
        --speechLeft;
      } else {
        --pausesLeft;
      }
      plan_ = plan;
      steer_ = active[f];
      EncodeFrame(f, out[f]);
      if (settings_.frameDone) settings_.frameDone(f);
      const double used =
          static_cast<double>(out[f].bits.Bits()) +
          (settings_.rev3 ? rev3Bits + (out[f].patch.empty() ? 0 : 32 + 16 * out[f].patch.size())
                          : 0);
      spent += used;
      if (!active[f]) {
        pauseSum += used;
        pauseBits = pauseSum / ++pauseCount;
        continue;
      }
      // Steer the rate on speech: the multiplier follows the frame's bits against its share.
      const double miss = (used - plan) / plan;
      mu_ = std::clamp(mu_ * std::exp(0.3 * std::clamp(miss, -1.0, 1.0)), 0.0002, 1.0);
    }
    return out;
  }

  float Sample(ptrdiff_t i) const {
    return i >= 0 && static_cast<size_t>(i) < count_
               ? static_cast<float>(input_[static_cast<size_t>(i)])
               : 0.0f;
  }

  void Analyse(size_t start, double* a, double* rc) {
    constexpr int kBefore = 40, kLength = 540;
    double windowed[kLength];
    for (int i = 0; i < kLength; ++i) {
      double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / kLength);
      windowed[i] = w * Sample(static_cast<ptrdiff_t>(start) - kBefore + i);
    }
    double r[kOrder + 1];
    for (int k = 0; k <= kOrder; ++k) {
      double acc = 0;
      for (int i = k; i < kLength; ++i) acc += windowed[i] * windowed[i - k];
      r[k] = acc * lagWindow_[k];
    }
    r[0] = r[0] * 1.0001 + 1e-3;
    Levinson(r, a, rc);
  }

  // What a retry of a frame whose output overshot changes: the scale of the source it aims at;
  // the last resort, no excitation (gain -1) from a subframe on.
  struct Limits {
    bool weighted = true;
    int pitchGain = 15;
    int gain = 63;
    int fromSub = 0;  // the gains' limits hold from this subframe on
    float scale = 1;  // of the source the frame aims at
  };

  // The state a frame changes, kept to encode the frame again.
  struct Saved {
    MtSynth synth;
    double mu, lambda, average, previousEnergy;
    int lastGain;
    std::array<float, kOrder> errorIn, errorOut;
  };
  Saved Save() const {
    Saved s{synth_, mu_, lambda_, average_, previousEnergy_, lastGain_, {}, {}};
    std::copy(errorIn_, errorIn_ + kOrder, s.errorIn.begin());
    std::copy(errorOut_, errorOut_ + kOrder, s.errorOut.begin());
    return s;
  }
  void Restore(const Saved& s) {
    synth_ = s.synth;
    mu_ = s.mu;
    lambda_ = s.lambda;
    average_ = s.average;
    previousEnergy_ = s.previousEnergy;
    lastGain_ = s.lastGain;
    std::copy(s.errorIn.begin(), s.errorIn.end(), errorIn_);
    std::copy(s.errorOut.begin(), s.errorOut.end(), errorOut_);
  }

  // Analysis by synthesis of the frame's peak: the decoder's output may not exceed the source's
  // peak by more than 1 dB (a burst that grows with every decode and encode again). In Revision 3
  // a short overshooting stretch is patched with the source's samples; otherwise the frame is
  // encoded again under tighter limits, and the last resort leaves the excitation silent, so the
  // output is the filter's fading ring.
  void EncodeFrame(size_t f, MtCodedFrame& coded) {
    const size_t start = f * kMtFrameSamples;
    const int n = static_cast<int>(std::min<size_t>(kMtFrameSamples, count_ - start));
    float sourcePeak = 64;
    for (int i = 0; i < n; ++i)
      sourcePeak = std::max(sourcePeak, std::abs(Sample(static_cast<ptrdiff_t>(start) + i)));
    // A source that reaches full scale is clipped already: the decoder's own clipping gives its
    // flat tops back. Below full scale, the output may not clip.
    const bool sourceClips = sourcePeak >= 32767;
    const float ceiling = sourceClips ? sourcePeak * 1.12f : std::min(sourcePeak * 1.12f, 32766.4f);
    // The frame aims at the source turned down by what its peak overshot, up to four times
    // (the error of a frame a little quieter, not a burst that grows with every export and
    // import, nor gains cut far below what the frame needs). When none keeps under the ceiling,
    // the try with the lowest peak stands, unless even that one would overshoot by more than
    // 3 dB or clip: then the excitation stays silent from the peak's subframe on.
    const Saved saved = Save();
    limits_ = Limits{};
    Limits best = limits_;
    float bestPeak = 1e30f;
    int peakSub = 0;
    for (int attempt = 0;; ++attempt) {
      coded = MtCodedFrame{};
      EncodeFrameOnce(f, coded);
      float peak = 0;
      int peakAt = 0;
      for (int i = 0; i < n; ++i)
        if (std::abs(synth_.Output()[i]) > peak) {
          peak = std::abs(synth_.Output()[i]);
          peakAt = i;
        }
      if (peak <= ceiling || limits_.gain < 0) break;
      if (settings_.rev3) {
        // Revision 3: the source's own samples over a short stretch that overshoots, the
        // frame's coding left as the search found it best (a retry would cost it far more).
        int first = n, last = -1;
        for (int i = 0; i < n; ++i)
          if (std::abs(synth_.Output()[i]) > ceiling) first = std::min(first, i), last = i;
        if (last - first < kSub) {
          coded.patchOffset = first;
          for (int i = first; i <= last; ++i)
            coded.patch.push_back(static_cast<int16_t>(Sample(static_cast<ptrdiff_t>(start) + i)));
          previousEnergy_ = frameLevel_;
          return;
        }
      }
      if (peak < bestPeak) {
        bestPeak = peak;
        best = limits_;
      }
      Restore(saved);
      if (attempt == 0) peakSub = peakAt / kSub;
      if (attempt < 4) {
        const float scale = limits_.scale * ceiling / peak * 0.97f;
        limits_ = Limits{};
        limits_.scale = scale;
      } else {
        const bool burst = bestPeak > ceiling * 1.41f || (!sourceClips && bestPeak > 32766.4f);
        limits_ = burst ? Limits{false, 0, -1, peakSub} : best;
        coded = MtCodedFrame{};
        EncodeFrameOnce(f, coded);
        break;
      }
    }
    if (settings_.rev3) Patch(start, coded);
  }

  void EncodeFrameOnce(size_t f, MtCodedFrame& coded) {
    const size_t start = f * kMtFrameSamples;
    frameLevel_ = 0;
    for (int i = 0; i < kMtFrameSamples; ++i) {
      float v = Sample(static_cast<ptrdiff_t>(start) + i);
      frameLevel_ += v * v / kMtFrameSamples;
    }
    double a[kOrder + 1], rc[kOrder];
    Analyse(start, a, rc);
    // The source's prediction residual over the frame (and kGuard samples either side): what the
    // half-band options are judged on.
    if (halfBand_)
      for (int n = -kGuard; n < kMtFrameSamples + kGuard; ++n) {
        double e = 0;
        for (int j = 0; j <= kOrder; ++j) e += a[j] * Sample(static_cast<ptrdiff_t>(start) + n - j);
        residual_[static_cast<size_t>(n + kGuard)] = static_cast<float>(e);
      }
    MtFrame frame;
    for (int i = 0; i < kOrder; ++i)
      frame.rc[i] = i < 4 ? NearestIndex(rc[i], 1, 63) : NearestIndex(rc[i], 16, 47);
    // A flat spectrum's first coefficient (index 32, zero) would make the frame RELP, which
    // spends a bit on every position; the next index down keeps the multipulse code's cheap
    // runs of zeros for a change of 0.05.
    if (frame.rc[0] == 32 && settings_.header.Threshold() == 32) frame.rc[0] = 31;
    const bool multipulse = synth_.Multipulse(frame);

    // The decoder's coefficient sets for samples 0-11, 12-23, 24-35 and the rest.
    float sets[4][kOrder];
    {
      std::array<float, kOrder> r = synth_.Reflection();
      float delta[kOrder];
      for (int i = 0; i < kOrder; ++i) delta[i] = (MtReflection(frame.rc[i]) - r[i]) * 0.25f;
      for (int step = 0; step < 4; ++step) {
        for (int i = 0; i < kOrder; ++i) r[i] += delta[i];
        MtReflectionToPredictor(r.data(), sets[step]);
      }
    }
    for (int j = 0; j <= kOrder; ++j) {
      num_[j] = limits_.weighted
                    ? static_cast<float>(a[j] * std::pow(halfBand_ ? kGamma1 : kGammaFull1, j))
                    : j == 0;
      den_[j] = limits_.weighted
                    ? static_cast<float>(a[j] * std::pow(halfBand_ ? kGamma2 : kGammaFull2, j))
                    : j == 0;
    }
    ImpulseResponse(sets[3]);

    std::array<float, kOrder> memory = synth_.SynthesisMemory();
    std::copy(synth_.History(), synth_.History() + kMtHistory, excitation_.begin());
    float decoded[kMtFrameSamples];
    // Within a speech frame the bits' price follows the bits spent so far against the frame's
    // share, subframe by subframe (the clip-wide multiplier alone follows too slowly to spend
    // a share that changes from frame to frame).
    localMu_ = 1;
    double spent = 4 * 6 + 8 * 5;
    for (int s = 0; s < 4; ++s) {
      const int n0 = s * kSub;
      float x[kSub];
      active_ = s >= limits_.fromSub ? limits_ : Limits{};
      Target(start, n0, sets, memory.data(), x);
      MtSubframe& sub = frame.sub[s];
      float y[kSub];
      SearchPitch(n0, x, sub, y);
      SearchInnovation(n0, x, y, multipulse, sub);
      spent += 18 + (halfBand_ ? 2 : 0) + innovationBits_;
      if (steer_ && s < 3) {
        const double share = 64 + (plan_ - 64) * (s + 1) / 4;
        localMu_ =
            std::clamp(localMu_ * std::exp(0.4 * std::clamp((spent - share) / share, -1.0, 1.0)),
                       1.0 / 16, 16.0);
      }
      // The decoder's arithmetic: excitation, then synthesis, then the weighting filter's memory.
      float* e = excitation_.data() + kMtHistory + n0;
      synth_.Excite(sub, e, kMtHistory + n0);
      for (int n = 0; n < kSub; ++n) {
        const float* lpc = sets[std::min((n0 + n) / 12, 3)];
        decoded[n0 + n] = SynthesisStep(e[n], lpc, memory.data());
        Weigh(limits_.scale * Sample(static_cast<ptrdiff_t>(start) + n0 + n) - decoded[n0 + n],
              errorIn_, errorOut_);
      }
    }
    synth_.Synthesize(frame);
    WriteMtFrame(coded.bits, frame, settings_.header, multipulse);
  }

  // One sample through W(z), its memories (newest first) updated.
  float Weigh(float u, float* in, float* out) const {
    float w = num_[0] * u;
    for (int j = 1; j <= kOrder; ++j) w += num_[j] * in[j - 1] - den_[j] * out[j - 1];
    for (int j = kOrder - 1; j > 0; --j) {
      in[j] = in[j - 1];
      out[j] = out[j - 1];
    }
    in[0] = u;
    out[0] = w;
    return w;
  }

  void ImpulseResponse(const float* lpc) {
    float memory[kOrder] = {}, in[kOrder] = {}, out[kOrder] = {};
    for (int n = 0; n < kSub + kGuard; ++n) {
      float y = SynthesisStep(n == 0 ? 1.0f : 0.0f, lpc, memory);
      h_[n] = Weigh(y, in, out);
    }
    // The response with zeros before it, and reversed with zeros after it, so that the
    // convolutions below run over whole subframes (loops the compiler vectorises; the added
    // terms are exact zeros).
    hPad_.fill(0.0f);
    hReversed_.fill(0.0f);
    for (int n = 0; n < kSub; ++n) {
      hPad_[static_cast<size_t>(kSub + n)] = h_[static_cast<size_t>(n)];
      hReversed_[static_cast<size_t>(kSub - 1 - n)] = h_[static_cast<size_t>(n)];
    }
  }

  // The weighted input less the weighted ringing of the decoder's state.
  void Target(size_t start, int n0, float (*sets)[kOrder], const float* memory, float* x) {
    float mem[kOrder], in[kOrder], out[kOrder];
    std::copy(memory, memory + kOrder, mem);
    std::copy(errorIn_, errorIn_ + kOrder, in);
    std::copy(errorOut_, errorOut_ + kOrder, out);
    for (int n = 0; n < kSub; ++n) {
      float ring = SynthesisStep(0.0f, sets[std::min((n0 + n) / 12, 3)], mem);
      x[n] = Weigh(limits_.scale * Sample(static_cast<ptrdiff_t>(start) + n0 + n) - ring, in, out);
    }
  }

  // Closed-loop pitch: every lag the history allows, each of the 16 gains.
  // Closed-loop pitch over every lag the history allows: the target's correlation with each lag's
  // filtered history, from the target filtered backwards (one pass per lag), ranks the lags by
  // correlation against the history's energy; the best four are then scored exactly with each of
  // the 16 gains.
  void SearchPitch(int n0, const float* x, MtSubframe& sub, float* best) {
    const int b0 = kMtHistory + n0;
    const int most = std::min(kSub + 255, b0);
    const float* e = excitation_.data();
    float back[kSub] = {};
    for (int n = 0; n < kSub; ++n) {
      const float v = x[n];
      const float* h = hReversed_.data() + kSub - 1 - n;  // h[j] is h_[n - j], zero past n
      for (int j = 0; j < kSub; ++j) back[j] += v * h[j];
    }
    constexpr int kCandidates = 4;
    int candidates[kCandidates];
    double ranks[kCandidates];
    std::fill(candidates, candidates + kCandidates, -1);
    std::fill(ranks, ranks + kCandidates, 0.0);
    float energy = 0;
    for (int j = 0; j < kSub; ++j) energy += e[b0 + j - kSub] * e[b0 + j - kSub];
    for (int lag = kSub; lag <= most; ++lag) {
      const float* past = e + b0 - lag;
      if (lag > kSub) {  // the window moved one sample back
        energy += past[0] * past[0] - past[kSub] * past[kSub];
        energy = std::max(energy, 0.0f);
      }
      float c0 = 0, c1 = 0, c2 = 0, c3 = 0;
      for (int j = 0; j < kSub; j += 4) {
        c0 += back[j] * past[j];
        c1 += back[j + 1] * past[j + 1];
        c2 += back[j + 2] * past[j + 2];
        c3 += back[j + 3] * past[j + 3];
      }
      const double c = static_cast<double>(c0 + c1) + (c2 + c3);
      if (c <= 0) continue;
      const double rank = c * c / (static_cast<double>(energy) + 1e-3);
      if (rank <= ranks[kCandidates - 1]) continue;
      int k = kCandidates - 1;
      for (; k > 0 && ranks[k - 1] < rank; --k) {
        ranks[k] = ranks[k - 1];
        candidates[k] = candidates[k - 1];
      }
      ranks[k] = rank;
      candidates[k] = lag;
    }
    double bestScore = 0;
    int bestLag = kSub, bestGain = 0;
    for (int lag : candidates) {
      if (lag < 0) continue;
      float y[kSub];
      Filtered(e + b0 - lag, y);
      double c = 0, power = 0;
      for (int n = 0; n < kSub; ++n) {
        c += static_cast<double>(x[n]) * y[n];
        power += static_cast<double>(y[n]) * y[n];
      }
      if (power <= 0 || c <= 0) continue;
      int g = std::clamp(static_cast<int>(std::lround(15 * c / power)), 0, active_.pitchGain);
      double gain = g / 15.0;
      double score = 2 * gain * c - gain * gain * power;
      if (score > bestScore || (score == bestScore && lag < bestLag && score > 0)) {
        bestScore = score;
        bestLag = lag;
        bestGain = g;
      }
    }
    sub.lag = bestLag - kSub;
    sub.pitchGain = bestGain;
    Filtered(e + b0 - bestLag, best);
  }

  // `in`[0..107] through the weighted synthesis filter's impulse response, from zero state.
  // (Each input sample adds its scaled response: no chain of dependent additions.)
  void Filtered(const float* in, float* out) const {
    std::fill(out, out + kSub, 0.0f);
    for (int j = 0; j < kSub; ++j) {
      const float v = in[j];
      if (v == 0) continue;
      const float* h = hPad_.data() + kSub - j;  // h[n] is h_[n - j], zero before j
      for (int n = 0; n < kSub; ++n) out[n] += v * h[n];
    }
  }

  struct Trial {
    double cost = 1e300, distortion = 0;
    int gain = 0, bits = 0;
    std::array<int16_t, kSub> values{};
  };

  // The innovation for the target left after the pitch part: per phase and zero flag (half band),
  // the filtered pulse shape, its correlations, and a greedy placement at several fixed gains.
  void SearchInnovation(int n0, const float* x, const float* y, bool multipulse, MtSubframe& sub) {
    if (active_.gain < 0) {  // no excitation at all
      sub.pitchGain = sub.gain = sub.phase = 0;
      sub.zero = true;
      sub.pulses.fill(0);
      return;
    }
    const float pitchGain = static_cast<float>(sub.pitchGain) / 15.0f;
    float target[kSub];
    double targetEnergy = 0, xEnergy = 0;
    for (int n = 0; n < kSub; ++n) {
      target[n] = x[n] - pitchGain * y[n];
      targetEnergy += static_cast<double>(target[n]) * target[n];
      xEnergy += static_cast<double>(x[n]) * x[n];
    }
    for (int n = 0; n < kSub; ++n) {
      float v = target[n];
      for (int j = 0; j < n; ++j) v -= h_[static_cast<size_t>(n - j)] * exact_[j];
      exact_[n] = v / h_[0];
    }
    const double e = std::max(xEnergy / kSub, 200.0);
    if (e > 1000) average_ += 0.02 * (e - average_);
    // The bits' price between the subframe's own level (equal SNR everywhere) and the running
    // level of the speech (least squared error overall).
    lambda_ = mu_ * localMu_ * std::sqrt(e * average_);

    struct Option {
      int phase;
      bool zero;
    };
    Option options[4] = {{0, true}, {1, true}, {0, false}, {1, false}};
    const int optionCount = halfBand_ ? 4 : 1;
    Trial best;
    Option bestOption{0, true};
    int bestIndex = 0;

    // The options ranked as the source's residual suits them: the positions left out should
    // hold nothing (zero flag) or what the half-band filter makes of their neighbours. Their
    // spectrum is what the decoder fills the upper half of the band with. The best two are
    // placed at the last subframe's gain, the better one then refined.
    int order[4] = {0, 1, 2, 3};
    int tried = optionCount;
    if (optionCount > 1) {
      const float* r = residual_.data() + kGuard + n0;
      double miss[4];
      for (int o = 0; o < 4; ++o) {
        miss[o] = 0;
        for (int i = 1 - options[o].phase; i < kSub; i += 2) {
          float v = r[i];
          if (!options[o].zero)
            v -= kInterpolation[0] * (r[i - 1] + r[i + 1]) +
                 kInterpolation[1] * (r[i - 3] + r[i + 3]) +
                 kInterpolation[2] * (r[i - 5] + r[i + 5]);
          miss[o] += static_cast<double>(v) * v;
        }
      }
      std::stable_sort(order, order + 4, [&](int a, int b) { return miss[a] < miss[b]; });
      tried = 2;
    }
    int lastPrepared = -1;
    for (int i = 0; i < tried; ++i) {
      const int o = order[i];
      const Option option = halfBand_ ? options[o] : Option{0, true};
      Prepare(target, option.phase, halfBand_ && !option.zero);
      lastPrepared = o;
      const float scale = halfBand_ && !option.zero ? 0.5f : 1.0f;
      const int g = std::clamp(lastGain_, 0, std::max(active_.gain, 0));
      Trial t = Place(gains_[g] * scale, targetEnergy, multipulse);
      t.gain = g;
      if (t.cost < best.cost) {
        best = t;
        bestOption = option;
        bestIndex = o;
      }
    }
    if (bestIndex != lastPrepared) Prepare(target, bestOption.phase, halfBand_ && !bestOption.zero);
    {
      const float scale = halfBand_ && !bestOption.zero ? 0.5f : 1.0f;
      auto tryGain = [&](int g) {
        if (g < 0 || g > active_.gain) return;
        Trial t = Place(gains_[g] * scale, targetEnergy, multipulse);
        t.gain = g;
        if (t.cost < best.cost) best = t;
      };
      // Steps of 3 toward the better side while that helps, then 1 either side.
      for (int step : {-3, 3}) {
        const int before = best.gain;
        for (int g = best.gain + step, tries = 0; tries < 6; g += step, ++tries) {
          const int last = best.gain;
          tryGain(g);
          if (best.gain == last) break;
        }
        if (best.gain != before) break;
      }
      const int center = best.gain;
      for (int g : {center - 1, center + 1}) tryGain(g);
    }
    lastGain_ = best.gain;
    innovationBits_ = best.bits;
    sub.phase = bestOption.phase;
    sub.zero = bestOption.zero;
    sub.gain = best.gain;
    sub.pulses.fill(0);
    const int stride = halfBand_ ? 2 : 1;
    for (int k = 0; k < positions_; ++k) sub.pulses[sub.phase + stride * k] = best.values[k];
    RefineGains(x, y, sub);
  }

  // The response to a unit pulse at each coded position, the target's correlation with it, and
  // the responses' correlations (edge effects at the subframe's start left out).
  // With `diagonalOnly`, phi's diagonal alone.
  void Prepare(const float* target, int phase, bool interpolated, bool diagonalOnly = false) {
    const int stride = halfBand_ ? 2 : 1;
    // The exact excitation at the coded positions; half band: low-passed first, so that the
    // kept positions carry what the left-out ones held.
    for (int k = 0; k < positions_; ++k) {
      const int p = phase + stride * k;
      if (!halfBand_) {
        init_[k] = exact_[p];
        continue;
      }
      auto at = [&](int i) { return i >= 0 && i < kSub ? exact_[i] : 0.0f; };
      static constexpr float kLowPass[3] = {0.619f, -0.1634f, 0.0586f};
      float v = at(p);
      for (int t = 0; t < 3; ++t) v += kLowPass[t] * (at(p - 2 * t - 1) + at(p + 2 * t + 1));
      init_[k] = interpolated ? 0.5f * v : v;
    }
    offset_ = interpolated ? kGuard : 0;
    const int length = kSub + offset_;
    std::fill(shape_.begin(), shape_.end(), 0.0f);
    if (interpolated) {
      for (int m = 0; m < length; ++m) {
        float acc = 0;
        for (int t = -kGuard; t <= kGuard; ++t) {
          float w = t == 0 ? 1.0f : (t % 2 == 0 ? 0.0f : kInterpolation[(std::abs(t) - 1) / 2]);
          int i = m - kGuard - t;
          if (w != 0 && i >= 0 && i < kSub + kGuard) acc += w * h_[i];
        }
        shape_[m] = acc;
      }
    } else {
      std::copy(h_.begin(), h_.begin() + kSub, shape_.begin());
    }
    for (int k = 0; k < positions_; ++k) {
      const int p = phase + stride * k;
      double acc = 0;
      for (int n = std::max(0, p - offset_); n < kSub; ++n)
        acc += target[n] * shape_[n - p + offset_];
      d_[k] = static_cast<float>(acc);
    }
    // phi(p, q), p <= q: the sum over m <= kSub - 1 + offset - q of shape[m + q - p] shape[m].
    // The sums for every distance q - p run side by side over m (independent additions); at the
    // m where position q's sum ends, its column is written.
    float padded[kSub + kGuard + 2 * kSub] = {};
    std::copy(shape_.begin(), shape_.begin() + length, padded);
    const int lanes = diagonalOnly ? 1 : positions_;
    float running[kSub] = {};
    for (int m = 0; m < length; ++m) {
      const float here = padded[m];
      for (int dk = 0; dk < lanes; ++dk) running[dk] += padded[m + dk * stride] * here;
      const int rest = kSub - 1 + offset_ - phase - m;  // stride * (q's position)
      if (rest < 0 || rest % stride != 0 || rest / stride >= positions_) continue;
      const int q = rest / stride;
      for (int dk = 0; dk < std::min(lanes, q + 1); ++dk) {
        phi_[q - dk][q] = running[dk];
        phi_[q][q - dk] = running[dk];
      }
    }
  }

  Trial Place(float gain, double targetEnergy, bool multipulse) {
    Trial t;
    float residual[kSub], diagonal[kSub];
    std::copy(d_.begin(), d_.begin() + positions_, residual);
    if (multipulse) {
      // Start from the excitation that gives the target exactly (Prepare), quantised at this
      // gain with a dead zone of 0.6, and let the search refine it. Its noise follows the
      // spectral envelope as a residual coder's does; pulses placed one at a time from nothing
      // leave the quiet parts of the spectrum emptier and the loud ones noisier.
      for (int k = 0; k < kSub; ++k) {
        const float u = std::clamp(init_[k] / gain, -20.0f, 20.0f);
        const int v = std::abs(u) < 0.6f ? 0 : static_cast<int>(std::lround(u));
        t.values[k] = static_cast<int16_t>(v);
        if (v == 0) continue;
        const float change = gain * static_cast<float>(v);
        for (int j = 0; j < kSub; ++j) residual[j] -= change * phi_[k][j];
      }
    }
    // The bits one unit up or down costs at each position, kept as the values change.
    float up[kSub], down[kSub];
    auto unitBits = [&](int k) {
      const int now = t.values[k];
      up[k] = PulseBits(std::abs(now + 1)) - PulseBits(std::abs(now));
      down[k] = PulseBits(std::abs(now - 1)) - PulseBits(std::abs(now));
    };
    for (int k = 0; k < positions_; ++k) {
      diagonal[k] = gain * phi_[k][k];
      if (multipulse) unitBits(k);
    }
    // Past the coded positions (half band): never chosen. The loops below run over all kSub
    // positions so that the compiler can vectorise them.
    for (int k = positions_; k < kSub; ++k) {
      residual[k] = 0;
      diagonal[k] = 1e30f;
      up[k] = down[k] = 0;
    }
    const float lambda = static_cast<float>(lambda_);
    for (int iteration = 0; iteration < 400; ++iteration) {
      float bestScore = 0;
      int bestK = -1, bestStep = 0;
      if (multipulse) {
        // The gain of one unit toward the residual everywhere (a loop without branches), then
        // the best of them, a larger step where the residual calls for one.
        float unit[kSub];
        for (int k = 0; k < kSub; ++k) {
          const float r = residual[k];
          unit[k] = gain * (2 * std::abs(r) - diagonal[k]) - lambda * (r >= 0 ? up[k] : down[k]);
        }
        for (int k = 0; k < positions_; ++k) {
          const float r = residual[k];
          float score = unit[k];
          int step = r >= 0 ? 1 : -1;
          if (std::abs(r) > 1.5f * diagonal[k] && diagonal[k] > 0) {
            const int now = t.values[k];
            step = static_cast<int>(std::clamp(r / diagonal[k], -64.0f, 64.0f) +
                                    (r >= 0 ? 0.5f : -0.5f));
            const float bits = PulseBits(std::abs(now + step)) - PulseBits(std::abs(now));
            const float st = static_cast<float>(step);
            score = gain * st * (2 * r - st * diagonal[k]) - lambda * bits;
          }
          if (score > bestScore) {
            bestScore = score;
            bestK = k;
            bestStep = step;
          }
        }
      }
      for (int k = 0; k < (multipulse ? 0 : positions_); ++k) {
        const float r = residual[k];
        const int now = t.values[k];
        const int step = r >= 0 ? 2 : -2;
        if (std::abs(now + step) > 2) continue;
        const float bits = RelpBits(std::abs(now + step)) - RelpBits(std::abs(now));
        const float s = static_cast<float>(step);
        const float score = gain * s * (2 * r - s * diagonal[k]) - lambda * bits;
        if (score > bestScore) {
          bestScore = score;
          bestK = k;
          bestStep = step;
        }
      }
      if (bestK < 0) break;
      t.values[bestK] = static_cast<int16_t>(t.values[bestK] + bestStep);
      if (multipulse) unitBits(bestK);
      const float change = gain * static_cast<float>(bestStep);
      const float* column = phi_[bestK];
      // Over all kSub positions so that it vectorises; past the coded ones (half band) the
      // values stay finite and, with their huge diagonal, are never chosen.
      for (int k = 0; k < kSub; ++k) residual[k] -= change * column[k];
    }
    double cross = 0;
    for (int k = 0; k < positions_; ++k)
      if (t.values[k]) cross += t.values[k] * (static_cast<double>(d_[k]) + residual[k]);
    t.distortion = targetEnergy - gain * cross;
    t.bits = WriteInnovation(nullptr, t.values.data(), positions_, multipulse);
    t.cost = t.distortion + lambda_ * t.bits;
    return t;
  }

  // With the pulses fixed, the pitch gain and the fixed gain chosen together.
  void RefineGains(const float* x, const float* y, MtSubframe& sub) {
    float z[kSub] = {};
    const int stride = halfBand_ ? 2 : 1;
    const bool interpolated = halfBand_ && !sub.zero;
    // shape_ and offset_ are still those of the chosen option, the last one prepared.
    for (int k = 0; k < positions_; ++k) {
      const int v = sub.pulses[sub.phase + stride * k];
      if (!v) continue;
      const int p = sub.phase + stride * k;
      for (int n = std::max(0, p - offset_); n < kSub; ++n) z[n] += v * shape_[n - p + offset_];
    }
    double xy = 0, xz = 0, yy = 0, zz = 0, yz = 0;
    for (int n = 0; n < kSub; ++n) {
      xy += x[n] * y[n];
      xz += x[n] * z[n];
      yy += y[n] * y[n];
      zz += z[n] * z[n];
      yz += y[n] * z[n];
    }
    const double scale = interpolated ? 0.5 : 1.0;
    double bestErr = 1e300;
    for (int p = 0; p <= active_.pitchGain; ++p) {
      double gp = p / 15.0;
      for (int g = std::max(0, sub.gain - 4); g <= std::min(active_.gain, sub.gain + 4); ++g) {
        double gf = gains_[g] * scale;
        double err = -2 * gp * xy - 2 * gf * xz + gp * gp * yy + 2 * gp * gf * yz + gf * gf * zz;
        if (err < bestErr) {
          bestErr = err;
          sub.pitchGain = p;
          sub.gain = g;
        }
      }
    }
  }

  // Revision 3: PCM over the stretch of the frame where it buys the most error for its bits.
  void Patch(size_t start, MtCodedFrame& coded) {
    const float* out = synth_.Output();
    const int n = static_cast<int>(std::min<size_t>(kMtFrameSamples, count_ - start));
    constexpr int kUnit = 24;
    double prefix[kMtFrameSamples / kUnit + 2] = {};
    double energy = 0;
    for (int u = 0; u * kUnit < n; ++u) {
      double err = 0;
      for (int i = u * kUnit; i < std::min(n, (u + 1) * kUnit); ++i) {
        double s = Sample(static_cast<ptrdiff_t>(start) + i);
        double diff = s - MtSample(out[i]);
        err += diff * diff;
        energy += s * s;
      }
      prefix[u + 1] = prefix[u] + err;
    }
    const int units = (n + kUnit - 1) / kUnit;
    // Only where the codec is known to do worst: its start from zero state, an onset (a frame
    // far louder than the one before), and the last, partial frame.
    const double before = previousEnergy_;
    previousEnergy_ = energy / n;
    const bool onset = energy / n > 8 * before && energy / n > 1e5;
    if (start != 0 && n == kMtFrameSamples && !onset) return;
    const double lambda = mu_ * std::max(energy / n, 200.0) * 4.0;
    double bestGain = 0;
    int bestFirst = 0, bestCount = 0;
    for (int first = 0; first < units; ++first)
      for (int last = first + 1; last <= units; ++last) {
        int samples = std::min(n, last * kUnit) - first * kUnit;
        double gain = prefix[last] - prefix[first] - lambda * (32 + 16.0 * samples);
        if (gain > bestGain) {
          bestGain = gain;
          bestFirst = first * kUnit;
          bestCount = samples;
        }
      }
    if (bestCount == 0) return;
    coded.patchOffset = bestFirst;
    for (int i = 0; i < bestCount; ++i)
      coded.patch.push_back(
          static_cast<int16_t>(Sample(static_cast<ptrdiff_t>(start) + bestFirst + i)));
  }

  MtEncodeSettings settings_;
  Limits limits_, active_;  // the frame's, and the current subframe's
  size_t count_;
  std::vector<int16_t> input_;
  MtSynth synth_;
  float gains_[64];
  bool halfBand_ = true;
  int positions_ = kSub / 2;
  double lagWindow_[kOrder + 1];
  double mu_ = 0.04, lambda_ = 0, average_ = 1e5;
  double plan_ = 0, localMu_ = 1;  // the frame's share of bits; the price's change within it
  bool steer_ = false;             // a speech frame: its bits follow its share
  int innovationBits_ = 0;         // of the last subframe
  int lastGain_ = 24;
  double previousEnergy_ = 0, frameLevel_ = 0;

  float num_[kOrder + 1] = {}, den_[kOrder + 1] = {};
  float errorIn_[kOrder] = {}, errorOut_[kOrder] = {};
  std::array<float, kSub + kGuard> h_{};
  std::array<float, 2 * kSub> hPad_{}, hReversed_{};
  std::array<float, kMtHistory + kMtFrameSamples> excitation_{};

  int offset_ = 0;
  std::array<float, kSub + kGuard> shape_{};
  std::array<float, kSub> d_{};
  std::array<float, kSub> exact_{};  // the excitation that gives the target exactly
  std::array<float, kSub> init_{};   // where the pulse search starts, per coded position
  std::array<float, kMtFrameSamples + 2 * kGuard> residual_{};
  float phi_[kSub][kSub] = {};
};

}  // namespace

void WriteMtCodecHeader(MtBitWriter& out, const MtCodecHeader& header) {
  out.Put(header.halfBand ? 1 : 0, 1);
  out.Put(static_cast<uint32_t>(header.thresholdBits), 4);
  out.Put(static_cast<uint32_t>(header.gainBaseBits), 4);
  out.Put(static_cast<uint32_t>(header.gainRatioBits), 6);
}

void WriteMtFrame(MtBitWriter& out, const MtFrame& frame, const MtCodecHeader& header,
                  bool multipulse) {
  for (int i = 0; i < kOrder; ++i) {
    if (i < 4)
      out.Put(static_cast<uint32_t>(frame.rc[i]), 6);
    else
      out.Put(static_cast<uint32_t>(frame.rc[i] - 16), 5);
  }
  const int stride = header.halfBand ? 2 : 1;
  for (const MtSubframe& sub : frame.sub) {
    out.Put(static_cast<uint32_t>(sub.lag), 8);
    out.Put(static_cast<uint32_t>(sub.pitchGain), 4);
    out.Put(static_cast<uint32_t>(sub.gain), 6);
    int phase = 0;
    if (header.halfBand) {
      phase = sub.phase;
      out.Put(static_cast<uint32_t>(sub.phase), 1);
      out.Put(sub.zero ? 1 : 0, 1);
    }
    int16_t values[kSub];
    int count = 0;
    for (int i = phase; i < kSub; i += stride) values[count++] = sub.pulses[i];
    WriteInnovation(&out, values, count, multipulse);
  }
}

MtCodecHeader MtEncoderHeader(bool halfBand) {
  MtCodecHeader header;
  header.halfBand = halfBand;
  header.thresholdBits = 0;
  header.gainBaseBits = 1;    // 16
  header.gainRatioBits = 45;  // 1.085: up to 2,740
  return header;
}

std::vector<MtCodedFrame> EncodeMicroTalk(const int16_t* samples, size_t count, size_t stride,
                                          const MtEncodeSettings& settings) {
  return Encoder(samples, count, stride, settings).Run();
}

}  // namespace tessaly
