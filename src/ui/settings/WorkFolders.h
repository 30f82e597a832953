// Where the user last worked, kept in the user's settings across runs: the folder the last Unpack
// wrote and the folder the last Pack read. The folder dialog starts at the later of the two.
#pragma once

#include <QString>

namespace tessaly::ui::WorkFolders {

void NoteUnpacked(const QString& folder);
void NotePacked(const QString& folder);
// The folder Export to WAV last wrote to, noted after an export into it ran to its end: kept
// apart, so an export target never becomes the start of Pack or Open Folder. The top folder of a
// file system is never kept.
void NoteExported(const QString& folder);
// That folder when it still exists (and is no file system's top folder), else the start folder
// below.
QString ExportFolder();
// The folder of the later of the last Unpack and the last Pack, or of the other when that one
// is gone; empty when neither exists.
QString StartFolder();

}  // namespace tessaly::ui::WorkFolders
