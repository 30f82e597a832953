// The folder dialog (object name RzSelectFolderDialog1): a small "Browse for Folder" window over
// the file system's folders, with buttons to create a folder and to move one to the trash and a
// field where a path can be typed or pasted. It opens on the folder of the last Unpack or Pack,
// kept across runs, and remembers its size and state while the program runs. A character that
// begins a path ("/", "~", a drive letter and ":") goes to the path field wherever the focus is
// (a "/" after letters the tree searched by goes on from the folder they found), and Enter there
// takes the typed path, also while the completer shows its suggestions.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QString>

#include <optional>

class QFileSystemModel;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;
class QTreeView;

namespace tessaly::ui {

class FolderDialog : public QDialog {
  Q_OBJECT

 public:
  // What a folder is chosen for: a work folder (Pack, Open Folder) or an export target. Each
  // starts at, and remembers, its own last folder.
  enum class Use { WorkFolder, ExportTarget };

  explicit FolderDialog(QWidget* parent = nullptr, Use use = Use::WorkFolder);
  ~FolderDialog() override;

  // Makes a window, shows it modally and releases it: the chosen folder's path after "OK"
  // (empty when the selection is no folder), nullopt after "Cancel" or the close button. A work
  // folder is remembered as chosen; an export target only once an export into it has finished
  // (WorkFolders::NoteExported, called by the export).
  static std::optional<QString> Execute(QWidget* parent, Use use = Use::WorkFolder);

  // The selected folder's path without a trailing separator (the root keeps its "/"), or empty.
  QString SelectedPath() const;
  // What "OK" chose: the selected or typed folder, or for an export target, a typed folder that
  // doesn't exist yet (the export creates it).
  QString ChosenPath() const { return chosen_; }
  void SelectPath(const QString& path);

  QTreeView* Tree() const { return tree_; }
  QLineEdit* PathField() const { return pathField_; }
  QToolButton* CreateFolderButton() const { return createButton_; }
  QToolButton* DeleteButton() const { return deleteButton_; }

  // Its object name: tests queue its answers under it (NextAnswers).
  static inline const QString kName = QStringLiteral("RzSelectFolderDialog1");
  // Forgets the remembered size and state.
  static void ForgetRemembered();

  void accept() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  static constexpr QSize kFirstSize{358, 313};

 private:
  void UpdateButtons();
  void CreateFolder();
  void DeleteFolder();
  void Remember();
  void ShowSelectedPath();
  // Keeps the selected folder in view while the tree loads the folders above it.
  void KeepSelectionInView();
  // A key that begins a path, pressed outside a text field, goes to the path field (true when
  // it was sent there).
  bool TypeIntoPathField(QObject* watched, QKeyEvent* key);
  // Selects the folder just named in the tree once the model shows it under its new name.
  void SelectRenamed();

  QFileSystemModel* model_;
  QTreeView* tree_;
  QLabel* status_;
  QLineEdit* pathField_;
  bool keepInView_ = true;  // until the user moves in the tree
  QToolButton* createButton_;
  QToolButton* deleteButton_;
  Use use_;
  QString chosen_;   // set by "OK"
  QString renamed_;  // a folder named in the tree that the model doesn't show yet
  // The last letter typed outside the path field, with the tree's folder before it moved there:
  // with a ":" after it, it was a drive letter.
  QChar letter_;
  QPersistentModelIndex beforeLetter_;
  QElapsedTimer sinceKey_;  // since the last key typed outside the path field
};

}  // namespace tessaly::ui
