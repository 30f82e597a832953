// The window's Revert to original of every changed entry, as a program of its own for the crash
// test (the command line has no revert): the same core calls OriginalsFlow makes, without asking.
// Exit 0 when every entry asked for was put back, 1 otherwise.
#include <cstdio>
#include <exception>
#include <numeric>
#include <vector>

#include "archive/EntryTable.h"
#include "base/SilentHost.h"
#include "clips/OriginalClips.h"
#include "packing/UnpackFolder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using namespace tessaly;
  try {
    const UnpackFolder folder = UnpackFolder::ToRead(argv[1]);
    const EntryTable table = LoadFolderTable(folder);
    std::vector<int> all(static_cast<size_t>(table.RowCount() - 1));
    std::iota(all.begin(), all.end(), 1);
    const std::vector<int> rows = EntriesToRevert(folder, table, all);
    SilentHost host;
    const RevertResult result = RevertEntries(folder, table, rows, host);
    for (const UnrevertedEntry& failure : result.failed)
      std::fprintf(stderr, "Not reverted %s: %s\n", failure.name.c_str(), failure.reason.c_str());
    if (!result.unusable.empty()) std::fprintf(stderr, "%s\n", result.unusable.c_str());
    std::printf("Reverted %zu of %zu\n", result.reverted.size(), rows.size());
    return result.failed.empty() && result.unusable.empty() ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
