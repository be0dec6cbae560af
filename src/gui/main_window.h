#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/batch.h"
#include "app/global_object.h"
#include "engine/ffmpeg_converter.h"
#include "gui/batch_list_model.h"
#include "gui/batch_session.h"
#include "gui/main_actions.h"

class QPlainTextEdit;
class QPushButton;

namespace qiro {

class TAboutDialog;
class TfrmCrop;
class TFileInfoDialog;
class TFolderChooser;
class TPreferencesDialog;
class TBatchListPanel;
class TFolderLine;
class TFormatPicker;
class TPreviewPanel;
class TSettingsDialog;
class TfrmTrim;
class TfrmWaterMark;

// The main window: it lays out and wires the batch list, the preview panel, the format and the
// folder lines, the menus and the toolbar; what they do lives in them and in the shared code.
class TMainWindow : public QMainWindow {
 public:
  static constexpr int kWidth = 786;
  static constexpr int kHeight = 480;

  explicit TMainWindow(QWidget* parent = nullptr);
  ~TMainWindow() override;

  // Adds files and the media files of folders, as Add adds them; the files that cannot be
  // added are reported in one message. Returns how many were added.
  int AddFiles(const QStringList& paths);

  void AddClick();
  void RemoveClick();
  void ClearClick();
  void StartClick();
  // Opens the trim dialog on the edited row after stopping the preview; OK writes the row's trim.
  void TrimClick();
  // Opens the crop dialog on the selected row (row 0 when none has the focus), after stopping
  // the preview.
  void CropClick();
  void ChooseScheme(int scheme);
  int Scheme() const { return scheme_; }
  // Ends the program in order without the exit question: open dialogs are cancelled (the
  // progress window's cancel stops the batch), then the window closes as after a Yes.
  void CloseWithoutQuestion();

  // How the window asks a yes/no question and shows a warning; tests answer for the user.
  using TQuestion = std::function<bool(const QString& title, const QString& text)>;
  using TWarning = std::function<void(const QString& title, const QString& text)>;
  void SetQuestion(TQuestion question) { question_ = std::move(question); }
  void SetWarning(TWarning warning) { warning_ = std::move(warning); }

  TGlobalObject& Global() { return global_; }
  TFFmpegConverter& Converter() { return *converter_; }
  TBatchListModel& Model() { return model_; }
  TBatchListPanel& List() { return *list_; }
  TFormatPicker& Picker() { return *picker_; }
  TPreviewPanel& Preview() { return *preview_; }
  TFolderLine& FolderLine() { return *folderLine_; }
  // The dialogs, created on first use.
  TFileInfoDialog& FileInfo();
  TPreferencesDialog& Preferences();
  TFolderChooser& FolderChooser();
  // The output settings dialog, created on first use and kept.
  TSettingsDialog& SettingsDialog();
  // The trim dialog, created on first use and kept.
  TfrmTrim& TrimDialog();
  // "&Video Effect && Water Mark": a new editor for the focused row, after the preview stops.
  void OpenWaterMarkEditor();
  // The editor last opened, while it lives.
  TfrmWaterMark* WaterMarkEditor() { return waterMark_.get(); }
  // The crop dialog while it is open (made anew each time); null otherwise.
  TfrmCrop* CropDialog() { return crop_.get(); }
  TBatchSession& Session() { return session_; }
  TMainActions& Actions() { return actions_; }
  QPlainTextEdit& Log() { return *log_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildLayout();
  void ConnectCommands();
  void UpdateCommands();
  void Warn(const QString& text);
  void AppendLog(const QString& line);
  bool LoadLibraries();
  void NotAvailableYet();
  void SaveGroupStatesAndOpenSettings();
  void ConnectPreview();
  std::string FocusedFile();
  // The row an edit dialog works on: the first selected row, after selecting and focusing row 0
  // when no row has the focus; -1 for an empty list.
  int RowToEdit();
  bool AnyRowChecked() const;

  TGlobalObject global_;
  std::unique_ptr<TFFmpegConverter> converter_;
  TBatch batch_;
  TBatchListModel model_;
  TBatchSession session_;
  int scheme_ = 0;
  bool shown_ = false;
  bool closing_ = false;
  bool closeUnasked_ = false;
  TQuestion question_;
  TWarning warning_;

  TMainActions actions_;
  TBatchListPanel* list_ = nullptr;
  TPreviewPanel* preview_ = nullptr;
  TFormatPicker* picker_ = nullptr;
  TFolderLine* folderLine_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  std::unique_ptr<TAboutDialog> about_;
  std::unique_ptr<TFileInfoDialog> fileInfo_;
  std::unique_ptr<TPreferencesDialog> preferences_;
  std::unique_ptr<TFolderChooser> folderChooser_;
  std::unique_ptr<TSettingsDialog> settings_;
  std::unique_ptr<TfrmTrim> trim_;
  std::unique_ptr<TfrmWaterMark> waterMark_;
  std::unique_ptr<TfrmCrop> crop_;
};

}  // namespace qiro
