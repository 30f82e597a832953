/*
 * Keeps the Unpack, Pack and Export folders in the user's settings, plus which of the first two
 * was noted last. NoteUnpacked and NotePacked go through Note, which also records the key as the
 * latest; NoteExported writes its own key and leaves that marker alone. StartFolder reads the
 * marker to choose which of the two to try first, and ExportFolder falls back to StartFolder.
 */
#include "ui/settings/WorkFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "ui/settings/UserSettings.h"

namespace tessaly::ui::WorkFolders {
namespace {

const QString kUnpacked = QStringLiteral("WorkFolders/unpacked");
const QString kPacked = QStringLiteral("WorkFolders/packed");
const QString kExported = QStringLiteral("WorkFolders/exported");
// Holds the text of kUnpacked or kPacked, not a folder.
const QString kLatest = QStringLiteral("WorkFolders/latest");  // the key noted last

void Note(const QString& key, const QString& folder) {
  // An empty folder changes neither the folder nor the latest marker.
  if (folder.isEmpty()) return;
  QSettings settings = UserSettings();
  settings.setValue(key, folder);
  settings.setValue(kLatest, key);
}

}  // namespace

void NoteUnpacked(const QString& folder) {
  Note(kUnpacked, folder);
}

void NotePacked(const QString& folder) {
  Note(kPacked, folder);
}

void NoteExported(const QString& folder) {
  // kLatest is left as it is, so an export never changes which folder StartFolder tries first.
  if (!folder.isEmpty() && !QDir(folder).isRoot()) UserSettings().setValue(kExported, folder);
}

QString ExportFolder() {
  // A top folder kept by an earlier version is not offered either.
  const QString folder = UserSettings().value(kExported).toString();
  return !folder.isEmpty() && QFileInfo(folder).isDir() && !QDir(folder).isRoot() ? folder
                                                                                  : StartFolder();
}

QString StartFolder() {
  QSettings settings = UserSettings();
  // A missing marker, or any text but kPacked's, tries the unpacked folder first.
  const bool packedLast = settings.value(kLatest).toString() == kPacked;
  for (const QString& key : {packedLast ? kPacked : kUnpacked, packedLast ? kUnpacked : kPacked}) {
    const QString folder = settings.value(key).toString();
    // A kept folder that is no longer a directory falls through to the other key.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  }
  return {};
}

}  // namespace tessaly::ui::WorkFolders
