/*
 * Decodes little-endian fields from an in-memory index through one cursor, position_. Each Read
 * method first calls Require, which moves the cursor to the structure's start and throws if the
 * structure doesn't fit. After a throw, Position() therefore names the failing structure, and
 * after a success the method moves the cursor past it. The reads must come in this order: the
 * block count, the descriptors, then for each block its header followed by its slots, since
 * ReadSlot starts at the cursor. ExpectedRows and AnnouncedEntries never move the cursor.
 */
#include "archive/IndexReader.h"

#include <climits>

namespace tessaly {

// Checking position first and then comparing count with size - position avoids overflow: with 100
// bytes, position 98 and count 4, 4 > 2 throws.
void IndexReader::Require(uint64_t position, uint64_t count) {
  position_ = position;
  if (position > bytes_.size() || count > bytes_.size() - position)
    throw IndexRangeError(position, count, bytes_.size());
}

// Neither helper checks bounds; callers run Require first.
uint16_t IndexReader::U16At(uint64_t position) const {
  return static_cast<uint16_t>(bytes_[position] | bytes_[position + 1] << 8);
}

uint32_t IndexReader::U32At(uint64_t position) const {
  const uint8_t* p = bytes_.data() + position;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint32_t IndexReader::ReadBlockCount() {
  Require(0, kIndexHeaderSize);
  position_ = kIndexHeaderSize;
  return U32At(kBlockCountPos);
}

// room counts the whole descriptors after the header. With 2.5 descriptors' worth of bytes, room
// is 2, and a claim of 5 throws at descriptor 2 before reserve can take the unchecked count.
std::vector<BlockDescriptor> IndexReader::ReadDescriptors(uint32_t blockCount) {
  uint64_t room =
      bytes_.size() > kIndexHeaderSize ? (bytes_.size() - kIndexHeaderSize) / kDescriptorSize : 0;
  if (blockCount > room) Require(DescriptorPos(room), kDescriptorSize);
  std::vector<BlockDescriptor> descriptors;
  descriptors.reserve(blockCount);
  for (uint32_t k = 0; k < blockCount; ++k) {
    uint64_t at = DescriptorPos(k);
    descriptors.push_back(
        {U32At(at + kDescriptorBlockPos), U32At(at + kDescriptorOffset), OffsetPosOf(k)});
  }
  position_ = DescriptorPos(blockCount);
  return descriptors;
}

// The cursor is set in 64 bits so that blockPos + kBlockHeaderSize cannot wrap.
BlockHeader IndexReader::ReadBlockHeader(uint32_t blockPos) {
  Require(blockPos, kBlockHeaderSize);
  BlockHeader header{};
  header.unknwn1 = U16At(blockPos + kBlockUnknwn1);
  header.id = U16At(blockPos + kBlockId);
  header.digitIndex = bytes_[blockPos + kBlockDigitIndex];
  header.asfCount = bytes_[blockPos + kBlockAsfCount];
  header.unknwn2 = U16At(blockPos + kBlockUnknwn2);
  header.unknwn3 = U16At(blockPos + kBlockUnknwn3);
  header.unknwn4 = U16At(blockPos + kBlockUnknwn4);
  position_ = uint64_t{blockPos} + kBlockHeaderSize;
  return header;
}

EntrySlot IndexReader::ReadSlot(const BlockHeader& header) {
  uint64_t at = position_;
  size_t size = SlotSize(header.digitIndex);
  Require(at, size);
  position_ = at + size;
  return {at, AddressFromUnit(bytes_[at], bytes_[at + 1])};
}

// The loop reads each header's bytes unchecked, which is safe only because AnnouncedEntries has
// already confirmed that every header lies inside the bytes. The +1 is the header row.
int IndexReader::ExpectedRows(const std::vector<BlockDescriptor>& descriptors) const {
  std::optional<uint64_t> entries = AnnouncedEntries(descriptors);
  if (!entries) return 0;
  uint64_t footprint = 0;
  for (const BlockDescriptor& descriptor : descriptors)
    footprint += kBlockHeaderSize + uint64_t{bytes_[descriptor.blockPos + kBlockAsfCount]} *
                                        SlotSize(bytes_[descriptor.blockPos + kBlockDigitIndex]);
  // The row count must fit an int; a larger one, or blocks that need more bytes than exist, gives
  // no hint.
  if (footprint > bytes_.size() || *entries + 1 > INT_MAX) return 0;
  return static_cast<int>(*entries + 1);
}

std::optional<uint64_t> IndexReader::AnnouncedEntries(
    const std::vector<BlockDescriptor>& descriptors) const {
  uint64_t entries = 0;
  for (const BlockDescriptor& descriptor : descriptors) {
    if (uint64_t{descriptor.blockPos} + kBlockHeaderSize > bytes_.size()) return std::nullopt;
    entries += bytes_[descriptor.blockPos + kBlockAsfCount];
  }
  return entries;
}

}  // namespace tessaly
