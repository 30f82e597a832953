// How a decoded speech signal compares with its source, as a listener would judge it: the
// waveform (SNR, segmental SNR), the spectrum (log-spectral distance overall and per band, the
// share of high-band bins far too loud), the spectral envelope (mel-cepstral distortion) and the
// peaks (frames that overshoot, samples that clip). Used by the tests and by bench/.
//
// Spectra: frames of 512 samples, hop 256, Hann window, only frames whose source RMS >= 100;
// power + 200 per bin (about the noise of one LSB). LSD: per frame the RMS over bins of the dB
// difference, averaged over frames. MCD: 10/ln10 * sqrt(2) * |dc| over c1..c12 of the
// (orthonormal) DCT of the log amplitude in 40 mel bands from 60 Hz to 0.95 x Nyquist, averaged
// over frames.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "support/AudioSignals.h"

namespace tessaly::testing {

// Segmental SNR over frames of 432 samples whose source RMS >= 100, each clipped to [-10, 35] dB.
inline double SegmentalSnrDb(const std::vector<int16_t>& original,
                             const std::vector<int16_t>& decoded) {
  constexpr size_t kFrame = 432;
  const size_t n = std::min(original.size(), decoded.size());
  double sum = 0;
  int frames = 0;
  for (size_t start = 0; start + kFrame <= n; start += kFrame) {
    double signal = 0, noise = 0;
    for (size_t i = start; i < start + kFrame; ++i) {
      const double s = original[i], d = s - decoded[i];
      signal += s * s;
      noise += d * d;
    }
    if (signal < 100.0 * 100.0 * kFrame) continue;
    sum += std::clamp(10 * std::log10(signal / std::max(noise, 1e-9)), -10.0, 35.0);
    ++frames;
  }
  return frames ? sum / frames : 0;
}

struct SpectralMeasures {
  double lsd = 0;  // dB
  double mcd = 0;  // dB
  // LSD per band: 0-1, 1-2, 2-3, 3-4, 4-5.5 kHz and 5.5 kHz to Nyquist.
  std::vector<double> bandLsd;
  double loudHighShare = 0;  // of the bins above 4 kHz, those more than 10 dB above the source's
  int frames = 0;
};

namespace measures {

inline void Fft(std::vector<std::complex<double>>& x) {
  const size_t n = x.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1, 0);
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

inline double Mel(double hz) {
  return 2595 * std::log10(1 + hz / 700);
}
inline double Hz(double mel) {
  return 700 * (std::pow(10, mel / 2595) - 1);
}

}  // namespace measures

inline SpectralMeasures MeasureSpectra(const std::vector<int16_t>& original,
                                       const std::vector<int16_t>& decoded, int rate) {
  constexpr int kSize = 512, kHop = 256, kBins = kSize / 2 + 1, kMel = 40, kCeps = 12;
  const double binHz = static_cast<double>(rate) / kSize;
  double window[kSize];
  for (int i = 0; i < kSize; ++i)
    window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / kSize);
  const double edges[] = {0, 1000, 2000, 3000, 4000, 5500, 1e12};
  constexpr int kBands = 6;

  // Triangular mel filters over the bins.
  std::vector<std::vector<double>> filters(kMel, std::vector<double>(kBins, 0.0));
  {
    const double low = measures::Mel(60), high = measures::Mel(0.95 * rate / 2);
    double centers[kMel + 2];
    for (int m = 0; m < kMel + 2; ++m)
      centers[m] = measures::Hz(low + (high - low) * m / (kMel + 1));
    for (int m = 0; m < kMel; ++m)
      for (int b = 0; b < kBins; ++b) {
        const double f = b * binHz;
        if (f > centers[m] && f < centers[m + 2])
          filters[m][b] = f <= centers[m + 1]
                              ? (f - centers[m]) / (centers[m + 1] - centers[m])
                              : (centers[m + 2] - f) / (centers[m + 2] - centers[m + 1]);
      }
  }

  auto power = [&](const std::vector<int16_t>& s, size_t start, std::vector<double>& out) {
    std::vector<std::complex<double>> x(kSize);
    for (int i = 0; i < kSize; ++i) x[i] = window[i] * s[start + i];
    measures::Fft(x);
    for (int b = 0; b < kBins; ++b) out[b] = std::norm(x[b]) + 200;
  };
  auto cepstrum = [&](const std::vector<double>& p, double* c) {
    double logs[kMel];
    for (int m = 0; m < kMel; ++m) {
      double e = 0;
      for (int b = 0; b < kBins; ++b) e += filters[m][b] * p[b];
      logs[m] = 0.5 * std::log(std::max(e, 1e-9));
    }
    for (int k = 1; k <= kCeps; ++k) {
      double acc = 0;
      for (int m = 0; m < kMel; ++m)
        acc += logs[m] * std::cos(std::numbers::pi * k * (m + 0.5) / kMel);
      c[k - 1] = acc * std::sqrt(2.0 / kMel);
    }
  };

  SpectralMeasures out;
  std::vector<double> bandSum(kBands, 0.0);
  std::vector<int> bandFrames(kBands, 0);
  size_t highBins = 0, loudBins = 0;
  std::vector<double> p(kBins), q(kBins);
  const size_t n = std::min(original.size(), decoded.size());
  double lsdSum = 0, mcdSum = 0;
  for (size_t start = 0; start + kSize <= n; start += kHop) {
    double energy = 0;
    for (int i = 0; i < kSize; ++i)
      energy += static_cast<double>(original[start + i]) * original[start + i];
    if (energy < 100.0 * 100.0 * kSize) continue;
    power(original, start, p);
    power(decoded, start, q);
    double all = 0, band[kBands] = {};
    int bandBins[kBands] = {};
    for (int b = 0; b < kBins; ++b) {
      const double d = 10 * std::log10(q[b] / p[b]);
      all += d * d;
      const double f = b * binHz;
      int k = 0;
      while (f >= edges[k + 1]) ++k;
      band[k] += d * d;
      ++bandBins[k];
      if (f > 4000) {
        ++highBins;
        if (d > 10) ++loudBins;
      }
    }
    lsdSum += std::sqrt(all / kBins);
    for (int k = 0; k < kBands; ++k)
      if (bandBins[k]) {
        bandSum[k] += std::sqrt(band[k] / bandBins[k]);
        ++bandFrames[k];
      }
    double c[kCeps], d[kCeps], dist = 0;
    cepstrum(p, c);
    cepstrum(q, d);
    for (int k = 0; k < kCeps; ++k) dist += (c[k] - d[k]) * (c[k] - d[k]);
    mcdSum += 10 / std::numbers::ln10 * std::sqrt(2 * dist);
    ++out.frames;
  }
  if (out.frames) {
    out.lsd = lsdSum / out.frames;
    out.mcd = mcdSum / out.frames;
  }
  for (int k = 0; k < kBands; ++k)
    out.bandLsd.push_back(bandFrames[k] ? bandSum[k] / bandFrames[k] : 0);
  out.loudHighShare = highBins ? static_cast<double>(loudBins) / static_cast<double>(highBins) : 0;
  return out;
}

// Frames of 432 samples whose decoded peak exceeds the source's by more than `db` (a source
// peak under 64 counts as 64, so near-silence may carry a little noise).
inline int OvershootFrames(const std::vector<int16_t>& original,
                           const std::vector<int16_t>& decoded, double db = 1.0) {
  constexpr size_t kFrame = 432;
  const size_t n = std::min(original.size(), decoded.size());
  int frames = 0;
  for (size_t start = 0; start < n; start += kFrame) {
    int source = 64, out = 0;
    for (size_t i = start; i < std::min(n, start + kFrame); ++i) {
      source = std::max(source, std::abs(static_cast<int>(original[i])));
      out = std::max(out, std::abs(static_cast<int>(decoded[i])));
    }
    if (out > source * std::pow(10, db / 20)) ++frames;
  }
  return frames;
}

// Samples at either end of the 16-bit range.
inline int ClippedSamples(const std::vector<int16_t>& samples) {
  return static_cast<int>(std::count_if(samples.begin(), samples.end(),
                                        [](int16_t s) { return s >= 32767 || s <= -32768; }));
}

}  // namespace tessaly::testing
