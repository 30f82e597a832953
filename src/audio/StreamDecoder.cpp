/*
 * Decodes a whole stream held in memory into interleaved 16-bit PCM. DecodeStream walks the
 * chunks, parses the header from the first chunk's body and passes each block chunk, in order, to
 * one BlockDecoder. The decoder appends the block's samples to the shared PcmAudio and dispatches
 * on the header's layout. Because one decoder serves every block, XA history and each channel's
 * MicroTalk synthesizer carry over from one block to the next. CountStreamFill sums the blocks'
 * sample counts without decoding, and FillOf caps that sum at the header's promise.
 */
#include "audio/StreamDecoder.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/AudioError.h"
#include "audio/ByteOrder.h"
#include "audio/MicroTalk.h"
#include "audio/StreamChunks.h"
#include "audio/StreamHeader.h"
#include "audio/XaFrames.h"

namespace tessaly {
namespace {

// Decodes the blocks of one stream into `out`, keeping the history that r2 and r3 carry from
// block to block.
class BlockDecoder {
 public:
  // history_ always gets one entry per channel; talk_ gets one per channel only for MicroTalk and
  // stays empty otherwise, so its synthesizers are never built for other layouts.
  BlockDecoder(const StreamHeader& header, PcmAudio& out)
      : header_(header),
        out_(out),
        history_(static_cast<size_t>(header.channels)),
        talk_(header.layout == SampleLayout::kMicroTalk ? static_cast<size_t>(header.channels)
                                                        : 0) {}

  void Decode(std::span<const uint8_t> body, size_t position) {
    // Kept only so that Fail can name the block's byte position in the stream.
    position_ = position;
    body_ = body;
    const size_t channels = static_cast<size_t>(header_.channels);
    Require(4, "has no sample count");
    uint32_t count = Read32(body.data(), header_.bigEndianBlocks);
    // Every layout but MicroTalk spends at least half a byte on a sample, and a MicroTalk frame
    // at least 24 bytes on 432 samples: a count beyond that can't be true, and checking it first
    // keeps a hostile count from reserving memory.
    if (count == 0) return;
    // Worked bound: a 100-byte PCM or XA body may claim at most 200 samples across all channels; a
    // 100-byte MicroTalk body may claim (100 + 24) * 18 = 2232.
    const uint64_t most = header_.layout == SampleLayout::kMicroTalk
                              ? (static_cast<uint64_t>(body.size()) + 24) * 18
                              : static_cast<uint64_t>(body.size()) * 2;
    if (static_cast<uint64_t>(count) * channels > most)
      Fail("claims " + std::to_string(count) + " samples per channel in " +
           std::to_string(body.size()) + " bytes");
    // Each block appends after the samples already decoded. Out(c) points at channel c's first
    // slot, and a channel's samples then lie `channels` apart.
    first_ = out_.samples.size();
    count_ = count;
    out_.samples.resize(first_ + static_cast<size_t>(count) * channels);
    switch (header_.layout) {
      case SampleLayout::kPcmInterleaved:
        return DecodePcmInterleaved();
      case SampleLayout::kPcmSplit:
        return DecodePcmSplit();
      case SampleLayout::kXaInterleaved:
        return DecodeXaInterleaved();
      case SampleLayout::kXaSplit:
        return DecodeXaSplit();
      case SampleLayout::kMicroTalk:
        return DecodeMicroTalk();
      case SampleLayout::kUnsupported:
        break;
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw AudioError("SCDl block at byte " + std::to_string(position_) + " " + what);
  }
  // `end` is an exclusive byte offset counted from the start of the block body.
  void Require(size_t end, const char* what) const {
    if (end > body_.size()) Fail(what);
  }
  int16_t* Out(size_t channel) { return out_.samples.data() + first_ + channel; }

  int16_t PcmSample(const uint8_t* p) const {
    switch (header_.pcm) {
      case PcmFormat::kS16Le:
        return static_cast<int16_t>(Read16Le(p));
      case PcmFormat::kS16Be:
        return static_cast<int16_t>(Read16Be(p));
      case PcmFormat::kS8:
        break;
    }
    // S8 is scaled by 256, so -128 becomes -32768 and 127 becomes 32512.
    return static_cast<int16_t>(static_cast<int8_t>(*p) * 256);
  }
  size_t PcmBytes() const { return header_.pcm == PcmFormat::kS8 ? 1 : 2; }

  // Where channel `c`'s data begins: its offset counts from the end of the offset table.
  size_t ChannelStart(size_t c) {
    const size_t channels = static_cast<size_t>(header_.channels);
    Require(4 + 4 * channels, "ends inside its channel offsets");
    uint32_t offset = Read32(body_.data() + 4 + 4 * c, header_.bigEndianBlocks);
    size_t start = 4 + 4 * channels + static_cast<size_t>(offset);
    // Both checks are needed: the offset alone must lie inside the block, and the start, which
    // adds the table's size, must not pass the block's end.
    if (offset >= body_.size() || start > body_.size())
      Fail("gives channel " + std::to_string(c + 1) + " an offset of " + std::to_string(offset) +
           ", outside the block");
    return start;
  }

  void DecodePcmInterleaved() {
    const size_t channels = static_cast<size_t>(header_.channels), width = PcmBytes();
    const size_t values = static_cast<size_t>(count_) * channels;
    Require(4 + values * width, "ends before its samples do");
    const uint8_t* p = body_.data() + 4;
    // The stored order already matches the interleaved output, so every value of every channel is
    // copied straight through Out(0).
    for (size_t i = 0; i < values; ++i) Out(0)[i] = PcmSample(p + i * width);
  }

  void DecodePcmSplit() {
    const size_t channels = static_cast<size_t>(header_.channels), width = PcmBytes();
    for (size_t c = 0; c < channels; ++c) {
      size_t start = ChannelStart(c);
      // Dividing the bytes that remain, rather than multiplying count_ by the width, cannot
      // overflow. For example, 9 bytes at width 2 hold 4 samples.
      if ((body_.size() - start) / width < count_)
        Fail("ends before channel " + std::to_string(c + 1) + "'s samples do");
      int16_t* out = Out(c);
      for (size_t i = 0; i < count_; ++i)
        out[i * channels] = PcmSample(body_.data() + start + i * width);
    }
  }

  void DecodeXaInterleaved() {
    const size_t channels = static_cast<size_t>(header_.channels);
    // Frames are rounded up; the last one may yield fewer than kXaFrameSamples samples, and n
    // limits what it writes.
    const size_t frames = (count_ + kXaFrameSamples - 1) / kXaFrameSamples;
    const size_t frameBytes = channels == 2 ? kXaStereoFrameBytes : kXaFrameBytes;
    // The 12 bytes are the 4-byte count plus two 4-byte histories. They are reserved even for
    // mono, and the frames always start after them.
    Require(12 + frames * frameBytes, "ends before its frames do");
    for (size_t c = 0; c < channels; ++c) {
      // Interleaved XA starts each block from the histories stored in that block, not from the
      // previous block's state.
      history_[c].current = static_cast<int16_t>(Read16(body_.data() + 4 + 4 * c, Be()));
      history_[c].previous = static_cast<int16_t>(Read16(body_.data() + 6 + 4 * c, Be()));
    }
    for (size_t f = 0; f < frames; ++f) {
      int n = static_cast<int>(std::min<size_t>(kXaFrameSamples, count_ - f * kXaFrameSamples));
      const uint8_t* frame = body_.data() + 12 + f * frameBytes;
      int16_t* out = Out(0) + f * kXaFrameSamples * channels;
      if (channels == 2)
        DecodeXaStereoFrame(frame, n, history_[0], history_[1], out);
      else
        DecodeXaFrame(frame, n, kXaInterleavedRounding, history_[0], out, 1);
    }
  }

  void DecodeXaSplit() {
    const size_t channels = static_cast<size_t>(header_.channels);
    for (size_t c = 0; c < channels; ++c) {
      size_t at = ChannelStart(c);
      XaHistory& history = history_[c];
      // Only r1 stores a channel's starting history in the block. r2 and r3 continue from the
      // history the previous block left in history_.
      if (header_.xa == XaVariant::kR1) {
        Require(at + 4, "ends inside a channel's history");
        history.current = static_cast<int16_t>(Read16(body_.data() + at, Be()));
        history.previous = static_cast<int16_t>(Read16(body_.data() + at + 2, Be()));
        at += 4;
      }
      int16_t* out = Out(c);
      for (size_t done = 0; done < count_; done += kXaFrameSamples) {
        int n = static_cast<int>(std::min<size_t>(kXaFrameSamples, count_ - done));
        Require(at + 1, "ends before its frames do");
        // A frame's first byte selects its kind. Escape frames take kXaEscapeFrameBytes instead of
        // kXaFrameBytes, so `at` advances by different amounts.
        if (body_[at] == kXaEscapeMarker) {
          Require(at + kXaEscapeFrameBytes, "ends inside an escape frame");
          DecodeXaEscapeFrame(body_.data() + at, n, history, out + done * channels, channels);
          at += kXaEscapeFrameBytes;
        } else {
          Require(at + kXaFrameBytes, "ends before its frames do");
          DecodeXaFrame(body_.data() + at, n, 0, history, out + done * channels, channels);
          at += kXaFrameBytes;
        }
      }
    }
  }

  // Each channel from its offset: a flag byte, then frames; the bit reader starts afresh in every
  // block while the decoder's state runs on, and the codec header opens the first block.
  void DecodeMicroTalk() {
    const size_t channels = static_cast<size_t>(header_.channels);
    for (size_t c = 0; c < channels; ++c) {
      MicroTalkChannel& channel = talk_[c];
      // The +1 skips the channel's flag byte.
      MtBitReader bits(body_, ChannelStart(c) + 1);
      int16_t* out = Out(c);
      for (size_t done = 0; done < count_; done += kMtFrameSamples) {
        size_t frameStart = bits.Position();
        // In Revision 3 each frame opens with a marker byte that says whether a PCM patch follows
        // it.
        int patchMarker = header_.microTalkRev3 ? bits.Byte() : 0;
        bits.Fill();
        // The codec header is read only once per channel, in the first frame that channel decodes.
        // It then applies to all later blocks.
        if (!channel.started) {
          channel.synth.SetHeader(ReadMtCodecHeader(bits));
          channel.started = true;
        }
        if (!channel.synth.Parse(bits, frame_))
          Fail("holds a pulse beyond 16 bits in the frame at byte " + std::to_string(frameStart));
        channel.synth.Synthesize(frame_);
        if (header_.microTalkRev3) {
          // A patch starts on a byte boundary, so the reader skips whatever bits remain in the
          // frame's last byte.
          bits.AlignToByte();
          // The patch is applied after Synthesize, so it changes the output samples handed out but
          // not the state the next frame is synthesized from.
          if (patchMarker == kMtPatchMarker) ApplyPatch(bits, channel.synth.MutableOutput());
        }
        // The last frame of a block can hold more than count_ still needs; only the first n
        // samples are written.
        const size_t n = std::min<size_t>(kMtFrameSamples, count_ - done);
        const float* decoded = channel.synth.Output();
        for (size_t i = 0; i < n; ++i) out[(done + i) * channels] = MtSample(decoded[i]);
      }
    }
  }

  // A Revision 3 frame's PCM: big-endian offset and count, then that many big-endian samples
  // written over the frame's output (not its state).
  void ApplyPatch(MtBitReader& bits, float* frame) {
    size_t at = bits.Position();
    Require(at + 4, "ends inside a PCM patch's offset and count");
    // Casting to int16_t turns values of 0x8000 and above into negatives, which the range check
    // rejects.
    int offset = static_cast<int16_t>(Read16Be(body_.data() + at));
    int count = static_cast<int16_t>(Read16Be(body_.data() + at + 2));
    // Requiring count to be at most 432 minus offset keeps offset + count within the frame. For
    // example, offset 400 allows at most 32 samples.
    if (offset < 0 || offset > kMtFrameSamples || count < 0 || count > kMtFrameSamples - offset)
      Fail("has a PCM patch of " + std::to_string(count) + " samples at " + std::to_string(offset) +
           ", outside its 432-sample frame");
    Require(at + 4 + 2 * static_cast<size_t>(count), "ends inside a PCM patch");
    for (int i = 0; i < count; ++i)
      frame[offset + i] = static_cast<int16_t>(Read16Be(body_.data() + at + 4 + 2 * i));
    // The bit reader is rebuilt just past the patch's samples, so the next frame's marker is read
    // from there.
    bits = MtBitReader(body_, at + 4 + 2 * static_cast<size_t>(count));
  }

  bool Be() const { return header_.bigEndianBlocks; }

  struct MicroTalkChannel {
    MtSynth synth;
    bool started = false;
  };

  const StreamHeader& header_;
  PcmAudio& out_;
  std::vector<XaHistory> history_;
  std::vector<MicroTalkChannel> talk_;
  MtFrame frame_;
  std::span<const uint8_t> body_;
  size_t position_ = 0;
  size_t first_ = 0;
  size_t count_ = 0;
};

}  // namespace

std::string StreamFill::Note() const {
  // This case applies when nothing is held and nothing, or zero, is promised. If nothing is held
  // but a positive count is promised, the result is "ends early: 0.000 of …" instead.
  if (held == 0 && (!promised || *promised == 0)) return "holds no sound";
  if (!EndsEarly()) return "";
  // Three decimals of seconds; 0 when the sample rate is unknown.
  auto seconds = [this](uint64_t samples) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f",
                  sampleRate > 0 ? static_cast<double>(samples) / sampleRate : 0.0);
    return std::string(text);
  };
  return "ends early: " + seconds(held) + " of " + seconds(*promised) + " s";
}

namespace {

StreamHeader ParseWalkedHeader(std::span<const uint8_t> stream, const StreamChunks& walk) {
  const StreamChunk& headerChunk = walk.chunks.front();
  // The header is parsed from the body of the walk's first chunk.
  return ParseStreamHeader(stream.subspan(headerChunk.BodyPosition(), headerChunk.BodySize()));
}

StreamFill FillOf(const StreamHeader& header, uint64_t held) {
  StreamFill fill;
  fill.sampleRate = static_cast<int>(header.sampleRate);
  if (header.hasSampleCount) fill.promised = header.samples;
  // held is capped at the promise, so blocks that hold more than the header claims never make a
  // stream look longer than promised.
  fill.held = fill.promised ? std::min<uint64_t>(held, *fill.promised) : held;
  return fill;
}

}  // namespace

StreamFill CountStreamFill(std::span<const uint8_t> stream) {
  const StreamChunks walk = WalkChunks(stream);
  const StreamHeader header = ParseWalkedHeader(stream, walk);
  uint64_t held = 0;
  // Block bodies shorter than 4 bytes are skipped here, and the counts are summed without checking
  // them against the blocks' sizes.
  for (const StreamChunk& chunk : walk.chunks)
    if (chunk.tag == kBlockTag && chunk.BodySize() >= 4)
      held += Read32(stream.data() + chunk.BodyPosition(), header.bigEndianBlocks);
  return FillOf(header, held);
}

PcmAudio DecodeStream(std::span<const uint8_t> stream, StreamFill* fill) {
  StreamChunks walk = WalkChunks(stream);
  StreamHeader header = ParseWalkedHeader(stream, walk);
  // Interleaved XA is named with its channel count, because only some channel counts of that codec
  // are decoded.
  if (header.layout == SampleLayout::kUnsupported)
    throw AudioError("can't decode " + CodecName(header) + " audio" +
                     (header.codecId == codec::kXaInterleaved
                          ? " of " + std::to_string(header.channels) + " channels"
                          : std::string()));
  if (header.channels > kMaxDecodedChannels)
    throw AudioError("can't decode a stream of " + std::to_string(header.channels) +
                     " channels (at most " + std::to_string(kMaxDecodedChannels) + ")");

  PcmAudio out;
  out.sampleRate = static_cast<int>(header.sampleRate);
  out.channels = header.channels;
  // Reserved from the header's count, bounded as the blocks' counts are: half a byte a sample.
  if (header.hasSampleCount)
    out.samples.reserve(static_cast<size_t>(
        std::min<uint64_t>(uint64_t{header.samples} * static_cast<uint64_t>(out.channels),
                           uint64_t{stream.size()} * 2)));
  // One decoder for all blocks, so XA history and MicroTalk synthesizer state carry across block
  // boundaries.
  BlockDecoder decoder(header, out);
  for (const StreamChunk& chunk : walk.chunks)
    if (chunk.tag == kBlockTag)
      decoder.Decode(stream.subspan(chunk.BodyPosition(), chunk.BodySize()), chunk.position);
  // Blocks may hold more samples than the header's count, for example when the last MicroTalk
  // frame is whole; the excess is cut off.
  if (header.hasSampleCount && out.Frames() > header.samples)
    out.samples.resize(static_cast<size_t>(header.samples) * static_cast<size_t>(out.channels));
  // The fill is computed after that trim, so held never counts the samples cut off.
  if (fill) *fill = FillOf(header, out.Frames());
  return out;
}

}  // namespace tessaly
