// Decoding a whole stream in memory to 16-bit PCM, natively: the PCM variants (interleaved and
// split; S16LE, S16BE, S8) and the XA-style ADPCM variants (split r1, r2, r3 with any channel
// count, and the interleaved mono or stereo variant).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "audio/Pcm.h"

namespace tessaly {

// The most channels a stream may have to be decoded or encoded here.
inline constexpr int kMaxDecodedChannels = 8;

// How much sound a stream holds against what its header promises: a stream cut short (its data
// ends before the header's sample count) or one of no samples at all decodes without an error,
// so the front ends say it from this.
struct StreamFill {
  uint64_t held = 0;                 // samples per channel its blocks hold, up to the promise
  std::optional<uint32_t> promised;  // the header's sample count, when it gives one
  int sampleRate = 0;

  bool EndsEarly() const { return promised && held < *promised; }
  // "holds no sound" for no samples; "ends early: 6.485 of 12.982 s" for fewer than promised;
  // "" for a whole stream.
  std::string Note() const;
};

// Decodes the stream's blocks in order, as many samples as each block's count says, and no more
// than the header's sample count when it gives one. Throws AudioError, naming the codec when it
// is one not decoded here, or the block and the fault when the bytes don't hold what the header
// and the blocks claim. Memory stays bounded by the bytes given. `fill`, when given, receives
// how much of the promised sound was decoded.
PcmAudio DecodeStream(std::span<const uint8_t> stream, StreamFill* fill = nullptr);

// The same fill without decoding, from the blocks' counts as the decoder takes them. Throws
// AudioError when the stream doesn't begin with a header that can be read.
StreamFill CountStreamFill(std::span<const uint8_t> stream);

}  // namespace tessaly
