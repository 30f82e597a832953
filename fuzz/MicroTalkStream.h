// Any bytes as the blocks of a MicroTalk stream, in memory, for the MicroTalk fuzz targets: the
// first byte picks the framing (version 2 or 3), the ratio's codec number, one or two channels
// and the rate; then each block takes a byte for its sample count and up to 255 bytes of data per
// channel, until the blocks hold the most samples the target asks for. Decoding and encoding cost
// by the sample, and the paths through a block's frames are the same at any length.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/ByteOrder.h"

namespace tessaly::fuzzing {

struct MicroTalkInput {
  std::vector<uint8_t> stream;  // SCHl, the SCDl blocks, SCEl
  int channels = 1;
  uint32_t samples = 0;  // the header's sample count: the blocks' counts summed
};

// A chunk whose size counts its header and its body padded to a multiple of 4.
inline void AppendChunk(std::vector<uint8_t>& out, const char* tag,
                        const std::vector<uint8_t>& body) {
  const size_t padded = (body.size() + 3) / 4 * 4;
  out.insert(out.end(), tag, tag + 4);
  Append32(out, static_cast<uint32_t>(padded + 8), false);
  out.insert(out.end(), body.begin(), body.end());
  out.resize(out.size() + padded - body.size(), 0);
}

// The stream of an input: blocks until `maxSamples`; an empty input gives an empty stream.
inline MicroTalkInput MicroTalkStreamOf(const uint8_t* data, size_t size, uint32_t maxSamples) {
  MicroTalkInput input;
  if (size < 1) return input;
  const uint8_t flags = data[0];
  input.channels = flags & 4 ? 2 : 1;
  std::vector<std::vector<uint8_t>> blocks;
  for (size_t at = 1; at < size && input.samples < maxSamples;) {
    // 1 .. 4336 samples, less where that would pass maxSamples
    uint32_t count = std::min(1 + data[at++] * 17u, maxSamples - input.samples);
    std::vector<uint8_t> block;
    Append32(block, count, false);
    std::vector<uint8_t> payload;
    for (int c = 0; c < input.channels; ++c) {
      Append32(block, static_cast<uint32_t>(payload.size()), false);
      size_t n = 0;
      if (at < size) {
        n = data[at];
        ++at;
        n = std::min(n, size - at);
      }
      payload.push_back(blocks.empty() ? 1 : 0);
      payload.insert(payload.end(), data + at, data + at + n);
      at += n;
    }
    block.insert(block.end(), payload.begin(), payload.end());
    blocks.push_back(std::move(block));
    input.samples += count;
  }
  std::vector<uint8_t> header = {'P',
                                 'T',
                                 5,
                                 0,
                                 0xFD,
                                 0x80,
                                 1,
                                 static_cast<uint8_t>(flags & 1 ? 3 : 2),
                                 0x82,
                                 1,
                                 static_cast<uint8_t>(input.channels),
                                 0x84,
                                 2,
                                 static_cast<uint8_t>(flags & 8 ? 0x3E : 0x56),
                                 static_cast<uint8_t>(flags & 8 ? 0x80 : 0x22),
                                 0x85,
                                 4};
  Append32(header, input.samples, true);
  header.insert(header.end(), {0xA0, 1, static_cast<uint8_t>(flags & 2 ? 0x16 : 0x04), 0xFF});
  AppendChunk(input.stream, "SCHl", header);
  for (const auto& block : blocks) AppendChunk(input.stream, "SCDl", block);
  AppendChunk(input.stream, "SCEl", {});
  return input;
}

}  // namespace tessaly::fuzzing
