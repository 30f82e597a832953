/*
 * Turns an entry's stream bytes into a ClipInfo without letting audio or read errors escape: each
 * function returns an unreadable ClipInfo with the reason instead. The span reader parses the
 * header chunk and, when the header holds no sample count, sums the blocks' counts.
 * ReadWholeClipInfo adds a note from that same count. ReadClipInfoFromHeader works from an entry's
 * first bytes alone and declines when the header chunk isn't all there. The file reader tries that
 * first and otherwise reads on to the chunk's declared end.
 */
#include "audio/ClipInfo.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "audio/AudioError.h"
#include "audio/ByteOrder.h"
#include "audio/StreamChunks.h"
#include "audio/StreamDecoder.h"
#include "audio/StreamHeader.h"
#include "base/Files.h"

namespace tessaly {

ClipInfo ReadClipInfo(std::span<const uint8_t> bytes) {
  try {
    if (bytes.size() < kChunkHeaderSize) return ClipInfo::Unreadable("not a stream: too short");
    // The byte order of the chunk sizes is judged from the size field at offset 4.
    StreamChunk chunk = HeaderChunk(bytes, ChunkSizesAreBigEndian(bytes.data() + 4));
    StreamHeader header = ParseStreamHeader(bytes.subspan(chunk.BodyPosition(), chunk.BodySize()));
    ClipInfo info;
    info.readable = true;
    info.platform = header.platform;
    info.version = header.version;
    info.codecId = header.codecId;
    info.codecName = CodecName(header);
    info.decodable =
        header.layout != SampleLayout::kUnsupported && header.channels <= kMaxDecodedChannels;
    info.channels = header.channels;
    info.sampleRate = static_cast<int>(header.sampleRate);
    // Without a count in the header, the sum of the blocks' counts.
    info.samples =
        header.hasSampleCount ? header.samples
        : info.decodable
            ? static_cast<uint32_t>(std::min<uint64_t>(CountStreamFill(bytes).held, UINT32_MAX))
            : 0;
    return info;
  } catch (const AudioError& error) {
    return ClipInfo::Unreadable(error.what());
  }
}

ClipInfo ReadWholeClipInfo(std::span<const uint8_t> stream) {
  ClipInfo info = ReadClipInfo(stream);
  try {
    if (info.readable && info.decodable) info.shortNote = CountStreamFill(stream).Note();
  } catch (const AudioError&) {
    // Read once already: the header is there.
  }
  return info;
}

std::optional<HeaderClipInfo> ReadClipInfoFromHeader(std::span<const uint8_t> firstBytes) {
  // Declining when the chunk is longer than the bytes given lets the caller read further instead
  // of parsing a cut header.
  if (firstBytes.size() < kChunkHeaderSize || Read32Be(firstBytes.data()) != kHeaderTag)
    return std::nullopt;
  uint32_t size = Read32(firstBytes.data() + 4, ChunkSizesAreBigEndian(firstBytes.data() + 4));
  if (size > firstBytes.size()) return std::nullopt;
  // Only the header: the blocks' counts are not read here.
  return HeaderClipInfo{ReadClipInfo(firstBytes.first(size)), size};
}

ClipInfo ReadClipInfo(const File& file, uint64_t position, uint64_t available) {
  try {
    // The first read is at most kClipInfoFirstRead bytes and shrinks to what ReadAt returns at the
    // file's end.
    std::vector<uint8_t> prefix(
        static_cast<size_t>(std::min<uint64_t>(available, kClipInfoFirstRead)));
    prefix.resize(file.ReadAt(position, prefix.data(), prefix.size()));
    if (auto fromHeader = ReadClipInfoFromHeader(prefix)) return std::move(fromHeader->info);
    if (prefix.size() >= kChunkHeaderSize && Read32Be(prefix.data()) == kHeaderTag) {
      uint32_t size = Read32(prefix.data() + 4, ChunkSizesAreBigEndian(prefix.data() + 4));
      if (size <= available) {
        if (size > kMaxHeaderChunkSize)
          return ClipInfo::Unreadable("SCHl chunk size " + std::to_string(size) +
                                      " is implausibly large");
        size_t had = prefix.size();
        // With a 64-byte prefix and a chunk size of 200, the buffer grows to 200, reads 136 more
        // bytes after them, and is trimmed to what actually arrived.
        prefix.resize(size);
        prefix.resize(had + file.ReadAt(position + had, prefix.data() + had, size - had));
      }
    }
    return ReadClipInfo(prefix);
  } catch (const std::exception& error) {
    return ClipInfo::Unreadable(error.what());
  }
}

}  // namespace tessaly
