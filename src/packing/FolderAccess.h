// How a pack or an unpack takes its folder: alone, and with whatever an interrupted run left
// there finished or cleared first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/FolderLock.h"

namespace tessaly {

// The exclusive lock of `folder` for a pack or an unpack. Another one using it is waited for
// briefly; throws FrameworkError (the folder is busy) when it still runs then.
FolderLock TakeFolder(const std::string& folder);

// Settles `folder` and every folder one of `outputs` lies in (SettleFolder) before a command
// writes there: what an interrupted run left is finished, its strays removed. Returns the texts
// of records that were not ours and stay, for the command to show.
std::vector<std::string> SettleOutputs(const std::string& folder,
                                       const std::vector<std::string>& outputs);

}  // namespace tessaly
