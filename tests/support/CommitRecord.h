// A commit record made by hand, as the program writes one, for tests that plant or stage the
// state a stopped commit leaves.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessaly::testing {

// A whole, intact record: each temporary and target relative to the record's folder.
inline std::string CommitRecord(const std::vector<std::pair<std::string, std::string>>& replaced) {
  auto append = [](std::string& bytes, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  std::string bytes = "tessaly commit 1\n";
  append(bytes, replaced.size(), 4);
  for (const auto& [temporary, target] : replaced)
    for (const std::string* path : {&temporary, &target}) {
      append(bytes, path->size(), 4);
      bytes += *path;
    }
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  append(bytes, hash, 8);
  return bytes;
}

}  // namespace tessaly::testing
