/*
 * Builds the clip controls in the toolbar and the grid's right-click menu, then drives the clip
 * columns, the change marks, playback and WAV export for the folder the grid shows. When a folder
 * is shown, ClipColumns reads the clip headers of the table's entry rows. Its Filled signal then
 * starts the FolderStatusWorker, but only while checkAfterClips_ is set. The worker's Checked
 * signal rebuilds marks_ in ShowChanges, and the WorkbenchModel is told after each change so it
 * redraws. The note in status panel 3 and playing_ are kept in step through Note and the player's
 * Stopped signal.
 */
#include "ui/clipwork/Workbench.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QShortcut>
#include <QToolButton>

#include "audio/StreamDecoder.h"
#include "base/Files.h"
#include "base/Paths.h"
#include "clips/ClipExport.h"
#include "clips/EntryStreams.h"
#include "packing/UnpackFolder.h"
#include "ui/clipwork/OriginalsFlow.h"
#include "ui/clipwork/ReplaceFlow.h"
#include "ui/dialogs/FolderDialog.h"
#include "ui/dialogs/Question.h"
#include "ui/grid/EntryGrid.h"
#include "ui/grid/WorkbenchModel.h"
#include "ui/settings/WorkFolders.h"
#include "ui/widgets/Design.h"
#include "ui/widgets/ToolbarButton.h"

namespace tessaly::ui {
namespace {

// The widest the filter gets; LayOut clamps its width between kMinFilterWidth and this.
constexpr int kFilterWidth = 200;
// The gap kept at the toolbar's right end, between the filter and the check box, and after the
// buttons.
constexpr int kMargin = 6;
constexpr int kMinFilterWidth = 60;

}  // namespace

// Every AddButton call places its button at nextX_ and moves nextX_ on, so the call order here is
// the left-to-right order of the buttons.
Workbench::Workbench(WorkbenchHost& window, QWidget* toolBar, int x)
    : QObject(window.Widget()), window_(window), toolBar_(toolBar), nextX_(x) {
  AddButton("OpenFolderButton", "Open Folder…", "openfolder", &Workbench::OnOpenFolder);
  // A scaled gap that separates groups of buttons.
  nextX_ += Scaled(8);
  AddButton("PlayClipButton", "Play (Space)", "play", &Workbench::OnPlay);
  // Stop is enabled only while a clip plays: PlayStream enables it once the player starts, and the
  // Stopped handler disables it.
  stopButton_ = AddButton("StopClipButton", "Stop", "stop", &Workbench::OnStop);
  stopButton_->setEnabled(false);
  nextX_ += Scaled(8);
  AddButton("ExportWavButton", "Export to WAV…", "exportwav", &Workbench::OnExport);
  // ReplaceFlow is made before its button, because the button's menu needs its LoudnessAction.
  replace_ = new ReplaceFlow(window_, *this);
  // The replace button carries the loudness option in its menu, so it is wider by the arrow.
  QToolButton* replaceButton =
      AddButton("ReplaceClipButton", "Replace with audio file…", "replace", nullptr);
  auto* replaceMenu = new QMenu(replaceButton);
  replaceMenu->addAction(replace_->LoudnessAction());
  replaceButton->setMenu(replaceMenu);
  replaceButton->setPopupMode(QToolButton::MenuButtonPopup);
  connect(replaceButton, &QToolButton::clicked, replace_, &ReplaceFlow::OnReplace);
  const int arrowWidth = Scaled(12);
  // The arrow's width is added to both the button and nextX_, so MinimumWidth and LayOut leave
  // room for the wider button.
  replaceButton->resize(replaceButton->width() + arrowWidth, replaceButton->height());
  nextX_ += arrowWidth;

  changedOnly_ = new QCheckBox(QStringLiteral("Show changed only"), toolBar_);
  changedOnly_->setObjectName(QStringLiteral("ChangedOnlyBox"));
  changedOnly_->setFocusPolicy(Qt::TabFocus);
  filter_ = new QLineEdit(toolBar_);
  filter_->setObjectName(QStringLiteral("FilterEdit"));
  filter_->setPlaceholderText(QStringLiteral("Filter (Ctrl+F)"));
  filter_->setClearButtonEnabled(true);
  filter_->setToolTip(
      QStringLiteral("Shows the rows whose name, ID, block or codec holds the text"));

  EntryGrid* grid = window_.Grid();
  // Several rows can be exported at once.
  grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  WorkbenchModel* view = grid->ViewModel();
  // The model is handed the addresses of these members.
  view->SetClipColumns(&clips_);
  view->SetChangeMarks(&marks_);
  connect(filter_, &QLineEdit::textChanged, view, &WorkbenchModel::SetFilterText);
  connect(changedOnly_, &QCheckBox::toggled, view, &WorkbenchModel::SetChangedOnly);
  connect(&clips_, &ClipColumns::RecordsArrived, view, &WorkbenchModel::ClipsChanged);
  connect(&clips_, &ClipColumns::RecordsArrived, grid, &EntryGrid::KeepClipSort);
  connect(&status_, &FolderStatusWorker::Checked, this, &Workbench::ShowChanges);
  // std::exchange clears the flag and returns its old value, so one fill starts at most one change
  // check, and only when ShowFolder or EntriesReplaced asked for it.
  connect(&clips_, &ClipColumns::Filled, this, [this] {
    if (std::exchange(checkAfterClips_, false)) CheckChanges();
  });
  // The grid's context menu: the clip work on the selected rows, each entry with its key (the
  // keys work while the grid has the focus).
  originals_ = new OriginalsFlow(window_, *this);
  auto* play = new QAction(Picture(QStringLiteral("play")), QStringLiteral("Play"), this);
  play->setObjectName(QStringLiteral("PlayClipAction"));
  play->setShortcut(QKeySequence(Qt::Key_Space));
  // Space fires only while the grid or a child of it has the focus, so Space typed in the filter
  // stays text.
  play->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(play, &QAction::triggered, this, &Workbench::OnPlay);
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  // With ActionsContextMenu, the actions added to the grid below are its right-click menu.
  grid->setContextMenuPolicy(Qt::ActionsContextMenu);
  grid->addActions({play, originals_->PlayOriginalAction(), separator, replace_->ReplaceAction(),
                    originals_->RevertAction(), replace_->LoudnessAction()});
  connect(&player_, &ClipPlayer::Stopped, this, [this] {
    stopButton_->setEnabled(false);
    // "Playing ..." goes with the sound.
    if (playing_) Note(QString());
    playing_ = false;
  });

  // Bound to the window rather than the grid, so Find works wherever the focus is in the window.
  auto* find = new QShortcut(QKeySequence::Find, window_.Widget());
  connect(find, &QShortcut::activated, this, &Workbench::OnFind);
  connect(grid, &QAbstractItemView::doubleClicked, this, [this] { OnPlay(); });
}

// Each button takes the fixed ToolbarButton width, whatever its picture or hint.
QToolButton* Workbench::AddButton(const char* name, const char* hint, const char* image,
                                  void (Workbench::*handler)()) {
  auto* button = new ToolbarButton(toolBar_, nextX_, name, hint, image);
  nextX_ += ToolbarButton::kSize.width();
  if (handler) connect(button, &QToolButton::clicked, this, handler);
  return button;
}

int Workbench::MinimumWidth() const {
  // Four margins, one more than LayOut subtracts: 3 * kMargin for the gaps it counts, plus the
  // margin that LayOut removes from the right edge first.
  return nextX_ + changedOnly_->sizeHint().width() + kMinFilterWidth + 4 * kMargin;
}

// LayOut places the controls from the right edge: margin, filter, margin, check box. For example,
// with width 800, nextX_ 400, a box 120 wide and a margin of 6, right is 794 and room is
// 794-400-120-18 = 256. The filter is clamped to 200 and spans 594 to 794, and the box spans 468
// to 588.
void Workbench::LayOut(int width) {
  const int height = toolBar_->height();
  const int boxWidth = changedOnly_->sizeHint().width();
  // The filter is centred vertically and kept at least 2 pixels inside the toolbar at the top and
  // bottom.
  const int filterHeight = std::min(filter_->sizeHint().height(), height - 4);
  int right = width - kMargin;
  // The filter narrows before it would cover the buttons.
  const int room = right - nextX_ - boxWidth - 3 * kMargin;
  const int filterWidth = std::clamp(room, kMinFilterWidth, kFilterWidth);
  filter_->setGeometry(right - filterWidth, (height - filterHeight) / 2, filterWidth, filterHeight);
  right -= filterWidth + kMargin;
  changedOnly_->setGeometry(right - boxWidth, 0, boxWidth, height);
}

void Workbench::Note(const QString& text) {
  // Any new note ends the "Playing ..." state, so the Stopped handler will not wipe this text.
  playing_ = false;
  window_.SetStatusText(3, text.toStdString());
}

// Row 0 of the table is not an entry, since names are read from row 1 on. A table with fewer than
// 2 rows therefore has no clips to read.
void Workbench::ShowFolder(const std::string& folder) {
  // Playback and the old marks end before folder_ changes, so neither describes the previous
  // folder.
  player_.Stop();
  folder_ = folder;
  marks_.Clear();
  window_.Grid()->ViewModel()->MarksChanged();
  // The comparison waits until the clip columns are read: both at once would leave the window
  // thread too little of the processor on a small machine.
  status_.Clear();
  checkAfterClips_ = true;
  const EntryTable& table = window_.Table();
  // When no clip columns are to be read, the change check runs at once rather than waiting for a
  // Filled signal that will not come.
  if (!readsClips_ || folder_.empty() || table.ColumnCount() != kEntryColumnCount ||
      table.RowCount() < 2) {
    clips_.Clear();
    window_.Grid()->ViewModel()->ClipsChanged();
    checkAfterClips_ = false;
    CheckChanges();
    return;
  }
  std::vector<std::string> names;
  // RowCount() - 1 entries: every row but row 0.
  names.reserve(static_cast<size_t>(table.RowCount() - 1));
  for (int row = 1; row < table.RowCount(); ++row) names.emplace_back(table.Cell(kColName, row));
  clips_.Start(folder_, std::move(names));
  window_.Grid()->ViewModel()->ClipsChanged();
}

// Unlike StopBackground, this drops the clip columns read so far, because the command that follows
// writes the files.
void Workbench::StopReading() {
  checkAfterClips_ = false;
  clips_.Clear();
  status_.Clear();
  window_.Grid()->ViewModel()->ClipsChanged();
}

// StopFilling keeps what has been read, and status_ is cleared without touching the marks already
// found.
void Workbench::StopBackground() {
  checkAfterClips_ = false;
  clips_.StopFilling();
  status_.Clear();
  window_.Grid()->ViewModel()->MarksChanged();
}

void Workbench::Refresh() {
  if (!window_.TakesInput()) return;
  if (folder_.empty()) {
    Note(QStringLiteral("Nothing to read again: unpack an archive or open its folder."));
    return;
  }
  // The lambda holds its own copy of the path rather than a reference to folder_, which OpenFolder
  // reassigns through ShowFolder.
  const std::string folder = folder_;
  window_.RunGuarded([this, folder] { OpenFolder(folder); });
}

void Workbench::ShowListing(const std::string& dataFile) {
  // ShowFolder with an empty folder clears the marks and the change check. The clip columns are
  // then read from the archive's data file instead.
  ShowFolder({});
  const EntryTable& table = window_.Table();
  if (!readsClips_ || table.ColumnCount() != kEntryColumnCount || table.RowCount() < 2) return;
  clips_.StartInArchive(dataFile, table);
  window_.Grid()->ViewModel()->ClipsChanged();
}

void Workbench::CheckChanges() {
  const EntryTable& table = window_.Table();
  // The comparison needs both a folder and entry rows. Without them the worker is cleared, so no
  // stale Checked result arrives.
  if (folder_.empty() || table.ColumnCount() != kEntryColumnCount || table.RowCount() < 2) {
    status_.Clear();
    return;
  }
  status_.Start(folder_, table);
}

void Workbench::ShowChanges(const FolderStatus& status) {
  // The marks are rebuilt from scratch: an entry that is not in status.changes loses its mark.
  marks_.Clear();
  for (const EntryChange& change : status.changes) {
    ChangeMarks::Mark mark;
    for (const std::string& problem : change.problems)
      mark.problems +=
          (mark.problems.isEmpty() ? QString() : QStringLiteral("\n")) + FromBytes(problem);
    // The slot note applies only to entries whose file exists. A missing entry shows just its
    // problems.
    if (!change.missing && change.longerThanSlot)
      mark.note = QStringLiteral("Changed: longer than its slot, so packing moves later entries");
    marks_.Set(change.name, std::move(mark));
  }
  window_.Grid()->ViewModel()->MarksChanged();
}

void Workbench::EntriesReplaced(const std::vector<std::string>& names) {
  clips_.Refresh(folder_, names);
  status_.Clear();
  // While the reread is still filling, the change check waits for Filled; when it is done, the
  // check runs now.
  checkAfterClips_ = clips_.Filling();
  if (!checkAfterClips_) CheckChanges();
}

void Workbench::OnOpenFolder() {
  if (!window_.TakesInput()) return;
  window_.RunGuarded([this] {
    std::optional<std::string> chosen = window_.PickFolder();
    if (chosen) OpenFolder(*chosen);
  });
}

void Workbench::OpenFolder(const std::string& folder) {
  // A folder a stopped commit left half-replaced is read as the command line reads it: its new
  // table and index copy, with a note saying so.
  const UnpackFolder files = UnpackFolder::ToRead(folder);
  // The folder is checked before anything changes, so a folder without a table leaves the grid and
  // playback as they were.
  if (!files.HasTableAndIndexCopy()) {
    window_.ShowMessage(MessageKind::Information, "Resource files not found in " + folder);
    return;
  }
  // Nothing is written: the folder's table is shown as Pack would load it.
  player_.Stop();
  // Clip reading stops before LoadTable replaces the table it reads names from.
  clips_.Clear();
  {
    WindowDisabled disabled(window_);
    MessagePump pump(window_);
    window_.LoadTable([&](EntryTable& table) { LoadFolderTable(files, table, &pump); });
  }
  ShowFolder(folder);
  if (!files.interrupted.empty()) window_.ShowMessage(MessageKind::Information, files.interrupted);
  // The panels describe the table shown: the folder's files and entries, no listing.
  window_.SetStatusText(
      0, ExtractFileName(files.indexCopy) + " - " + ExtractFileName(files.tableFile));
  // Minus one for row 0, so the count is the entry rows.
  window_.SetStatusText(1, "Asf count: " + std::to_string(window_.Table().RowCount() - 1));
  window_.SetStatusText(2, "");
  Note(QStringLiteral("Folder: ") + PathFromBytes(folder));
}

void Workbench::OnPlay() {
  if (!window_.TakesInput()) return;
  const int row = window_.Grid()->CurrentTableRow();
  // A row below 1 means no entry row is current.
  if (row < 1) {
    Note(QStringLiteral("Select a row to play its clip."));
    return;
  }
  const std::string name(window_.Table().Cell(kColName, row));
  if (folder_.empty()) {
    Note(QStringLiteral("Unpack the archive or open its folder to play its clips."));
    return;
  }
  // The name is joined to folder_ as a file path, so only a plain file name is accepted.
  if (!IsPlainFileName(name)) {
    Note(QStringLiteral("Can't play: the row's name is no plain file name."));
    return;
  }
  // The reader captures by reference; PlayStream calls it at once, before returning.
  PlayStream([&] { return ReadWholeStream(JoinPath(folder_, name)); }, FromBytes(name));
}

void Workbench::PlayStream(const std::function<std::vector<uint8_t>()>& read, const QString& what) {
  PcmAudio audio;
  StreamFill fill;
  try {
    audio = DecodeStream(read(), &fill);
  } catch (const std::exception& error) {
    Note(QStringLiteral("Can't play ") + what + QStringLiteral(": ") + FromBytes(error.what()));
    return;
  }
  // A clip cut short plays as far as it goes, and says so.
  const QString shortNote = FromBytes(fill.Note());
  // Nothing decoded is not played, even when decoding threw no exception; the fill's note says
  // why.
  if (fill.held == 0) {
    Note(QStringLiteral("Can't play ") + what + QStringLiteral(": ") + shortNote);
    return;
  }
  QString error;
  if (!player_.Play(audio, error)) {
    Note(error);
    return;
  }
  stopButton_->setEnabled(true);
  Note(QStringLiteral("Playing ") + what +
       (shortNote.isEmpty() ? QString() : QStringLiteral(" (") + shortNote + QStringLiteral(")")));
  // Set after Note, because Note clears playing_.
  playing_ = true;
}

void Workbench::OnStop() {
  player_.Stop();
}

void Workbench::OnExport() {
  if (!window_.TakesInput()) return;
  const std::vector<int> rows = window_.Grid()->SelectedTableRows();
  if (rows.empty()) {
    Note(QStringLiteral("Select the rows to export."));
    return;
  }
  if (folder_.empty()) {
    Note(QStringLiteral("Unpack the archive or open its folder to export its clips."));
    return;
  }
  // rows is captured by value for the guarded call.
  window_.RunGuarded([this, rows] {
    std::optional<QString> chosen =
        FolderDialog::Execute(window_.Widget(), FolderDialog::Use::ExportTarget);
    if (!chosen || chosen->isEmpty()) return;
    const std::optional<std::string> target = PathToBytes(*chosen);
    // The top folder of a file system is seldom where clips belong: it is asked for.
    if (QDir(*chosen).isRoot()) {
      const QString files = rows.size() == 1 ? QStringLiteral("1 WAV file")
                                             : QStringLiteral("%1 WAV files").arg(rows.size());
      if (Ask({kRootQuestionName, QStringLiteral("Export to WAV"),
               QStringLiteral(
                   "%1 is the top folder of the file system.\nExport %2 straight into it?")
                   .arg(QDir::toNativeSeparators(*chosen), files)},
              window_.Widget()) != QMessageBox::Yes)
        return;
    }
    player_.Stop();
    const EntryStreams streams = EntryStreams::InFolder(folder_, window_.Table());
    // RowsToWrite asks about files already in the target. If the user declines every one, nothing
    // is exported and no message is shown.
    const std::vector<int> written = RowsToWrite(streams, rows, *target);
    if (written.empty()) return;
    ExportResult result;
    window_.RunInBackground([&](OperationHost& host) {
      WindowDisabled disabled(host);
      result = ExportClips(streams, written, *target, host);
      // The progress bar is reset before the background operation returns.
      host.SetProgressPosition(0);
    });
    // The folder is offered again only after an export into it ran to its end: one reached by
    // mistake and stopped, or where writing failed, is not.
    if (!result.cancelled && result.stopped.empty() && result.written > 0)
      WorkFolders::NoteExported(*chosen);
    std::string text = (result.cancelled ? "Export stopped: exported " : "Exported ") +
                       std::to_string(result.written) + " of " + std::to_string(written.size()) +
                       " clips to " + *target;
    // For example, 12 selected rows with 2 declined overwrites give "Exported 10 of 10 clips ...
    // (2 already there left as they were)".
    if (written.size() < rows.size())
      text +=
          " (" + std::to_string(rows.size() - written.size()) + " already there left as they were)";
    // Each list shows at most 10 names. With 13 skipped, 10 are named, followed by "and 3 more
    // skipped".
    constexpr size_t kListed = 10;
    for (size_t i = 0; i < result.skipped.size() && i < kListed; ++i)
      text += "\nSkipped " + result.skipped[i].name + ": " + result.skipped[i].reason;
    if (result.skipped.size() > kListed)
      text += "\nand " + std::to_string(result.skipped.size() - kListed) + " more skipped";
    for (size_t i = 0; i < result.cutShort.size() && i < kListed; ++i)
      text += "\nExported " + result.cutShort[i].name +
              " as far as it goes: " + result.cutShort[i].reason;
    if (result.cutShort.size() > kListed)
      text += "\nand " + std::to_string(result.cutShort.size() - kListed) + " more cut short";
    if (!result.stopped.empty()) text += "\nStopped: " + result.stopped;
    // Any skipped, cut-short or stopped clip makes the box an error box, even when most clips were
    // written.
    const bool whole = result.stopped.empty() && result.skipped.empty() && result.cutShort.empty();
    window_.ShowMessage(whole ? MessageKind::Success : MessageKind::Error, text);
  });
}

std::vector<int> Workbench::RowsToWrite(const EntryStreams& streams, const std::vector<int>& rows,
                                        const std::string& target) {
  // A WAV file already in the target is written over only when the user says so, file by file
  // or for all of them at once.
  std::vector<int> chosen;
  // `there` holds the rows of `rows` whose WAV file already exists, in the same order, so one
  // forward walk pairs them.
  const std::vector<int> there = RowsWithWavIn(streams, rows, target);
  size_t next = 0;  // the next of `there`, which are in the order of `rows`
  bool all = false;
  for (int row : rows) {
    const bool inTarget = next < there.size() && there[next] == row;
    if (inTarget) ++next;
    // For example, with rows [3,5,8] and there [5,8], row 3 is taken without a question. Row 5 is
    // asked about. If the answer is Yes to All, row 8 is taken unasked; if it is No, row 5 is
    // dropped and row 8 is asked about.
    if (inTarget && !all) {
      const std::string wav = WavNameFor(streams.Name(row));
      const QMessageBox::StandardButton answer =
          Ask({kOverwriteQuestionName, QStringLiteral("Export to WAV"),
               FromBytes(wav) + QStringLiteral(" is already in ") + FromBytes(target) +
                   QStringLiteral(".\nWrite over it?"),
               QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No},
              window_.Widget());
      if (answer == QMessageBox::No) continue;
      all = answer == QMessageBox::YesToAll;
    }
    chosen.push_back(row);
  }
  return chosen;
}

void Workbench::OnFind() {
  // A disabled filter, as on a busy toolbar, ignores Find.
  if (!filter_->isEnabled()) return;
  filter_->setFocus(Qt::ShortcutFocusReason);
  // The text is selected, so a typed key replaces the old filter.
  filter_->selectAll();
}

}  // namespace tessaly::ui
