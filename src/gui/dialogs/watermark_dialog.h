#pragma once

#include <QDialog>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/files_record.h"
#include "app/global_object.h"
#include "media/bitmap24.h"
#include "player/player.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QToolButton;

namespace qiro {

class TColorBox;
class TLayer;
class TLayeredView;
class TPlayerHost;
class TPositionBar;
class TTrackBar2;

// An item being edited: what the row keeps of it (kind, font, colours, picture file, time
// window) and the layer that shows it. Place, size and opacity are the layer's.
struct TWmItemRec {
  TWmRec item;
  TLayer* Layer = nullptr;  // owned by the view
};

// "Water Mark": places text and picture watermarks over a playing preview of one file and sets
// their fonts, colours, opacity and time windows; shows the file's video effects. Made anew for
// each use; only OK writes the file's record.
class TfrmWaterMark : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 786;
  static constexpr int kHeight = 605;
  static constexpr int kRowHeight = 24;
  static constexpr const char* kHelpPath = "video-converter/how-to-add-watermark-to-a-video.htm";

  TfrmWaterMark(const TGlobalObject& global, TlvFilesRecord& record, QWidget* parent = nullptr);
  ~TfrmWaterMark() override;

  // How the dialog shows a warning, picks a picture file and opens a web address; tests answer
  // for the user.
  void SetWarning(std::function<void(const QString& text)> warn) { warn_ = std::move(warn); }
  void SetPictureChooser(std::function<QString()> choose) { choosePicture_ = std::move(choose); }
  void SetWebOpener(std::function<void(const QString&)> open) { openWeb_ = std::move(open); }

  // The commands of the buttons.
  void btnAddTextClick();
  void btnAddImageClick();
  // Adds a picture item from the file; false (after a warning) when it cannot be read.
  bool AddImageFile(const QString& path);
  void btnDeleteClick();
  void btnUpClick();
  void btnDownClick();
  void btnOkClick();
  void btnCancelClick();
  void btnHelpClick();
  void btnResetClick();
  void spdBtnPlayClick();
  void spdBtnPauseClick();
  // Selects the row and brings the controls in line with its item.
  void lsboxClick(int row);
  // Starts the in-place edit of a text row.
  void lsboxDblClick(int row);

  // The player's frame hook (its video thread): keeps the frame, draws the crop outline and the
  // effects into it and hands it to the view.
  void PlayerHook(TBitmap24& frame, std::int64_t pts);

  // What the tests look at.
  DARAzorez& Player() { return *player_; }
  TLayeredView& View() { return *ImgView; }
  QListWidget& List() { return *lsbox; }
  const std::vector<TWmItemRec>& Items() const { return items_; }
  int SelectedRow() const;
  std::int64_t Duration() const { return duration_; }
  // Layer visibility follows the time of the last frame shown, once the event loop ran.
  std::int64_t ShownPts() const { return shownPts_; }
  bool HasStoredFrame();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Layout (watermark_dialog.cpp).
  void BuildLayout();
  QWidget* BuildWatermarkPage();
  QWidget* BuildEffectPage();
  void SetTabOrder();
  void ConnectControls();
  void FormShow();
  void ShowDefaults();
  void pgcChange(int page);
  void Warn(const QString& text);

  // Items (watermark_dialog_items.cpp).
  void AddRow(const QString& text, TWmItemRec item);
  TLayer* AddTextLayer(const TWmRec& item, const QPointF* topLeft);
  void BuildLayers();
  void Rerender(int row);
  void SyncControls(int row);
  void SyncTimeWindow(const TWmRec& item);
  void EnableTextControls(bool enabled);
  void ViewLayerClicked(TLayer* layer);
  void ViewPointerMoved();
  void trcTextHorizChange(int value);
  void trcTextVertChange(int value);
  void trcTextTranChange(int value);
  void trcRangeChange();
  void FontControlChanged();
  void BackgroundChosen(bool hasBackColor);
  void EditText(const QString& text);
  void EndTextEdit();
  int RowOfLayer(const TLayer* layer) const;
  TWmRec ControlFont(TWmRec item) const;
  void ShowPositions(const TLayer& layer);
  void UpdateVisibility(std::int64_t pts);

  // Player, preview and effects (watermark_dialog_player.cpp).
  void OpenFile();
  void PlayerFileOpen(std::int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                      int& screenHeight);
  void PlayerPosition(std::int64_t pts);
  void PlayerState(TPlayState state);
  void ShowHookedFrame();
  void EffectChanged();
  void ShowEffectsOnStoredFrame();
  void SeekTo(int position);
  void ClosePlayer();

  const TGlobalObject& global_;
  TlvFilesRecord& record_;
  std::unique_ptr<DARAzorez> player_;
  std::function<void(const QString&)> warn_;
  std::function<QString()> choosePicture_;
  std::function<void(const QString&)> openWeb_;

  std::vector<TWmItemRec> items_;  // one per list row, in row order
  std::int64_t duration_ = 0;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  bool shown_ = false;
  bool syncing_ = false;  // the controls are being set from an item: they write nothing back
  int editedRow_ = -1;

  // Shared with the player's video thread.
  std::mutex frameMutex_;
  TBitmap24 storedFrame_;  // the last raw frame, for effect changes while paused
  bool hasStoredFrame_ = false;
  TBitmap24 shownFrame_;  // the last frame as drawn, for the view
  std::int64_t hookedPts_ = 0;
  std::atomic<bool> frameReady_{false};  // a frame waits for the refresh timer
  std::atomic<int> brightness_{255}, contrast_{0}, saturation_{255}, exposure_{0};
  std::int64_t shownPts_ = -1;
  TBitmap24 effectFrame_;  // main thread: the stored frame with the effects, while paused
  // The file's crop, outlined in the preview.
  const int cropTop_, cropLeft_, cropBottom_, cropRight_;

  // Controls, named as in the form.
  TLayeredView* ImgView = nullptr;
  TPlayerHost* imgPreview = nullptr;
  QStackedWidget* previewStack_ = nullptr;
  TPositionBar* trcPreview = nullptr;
  QToolButton* spdBtnPlay = nullptr;
  QToolButton* spdBtnPause = nullptr;
  QLabel* lblPTS = nullptr;
  QLabel* lblLength = nullptr;
  QTabWidget* suiPageControl1 = nullptr;
  QListWidget* lsbox = nullptr;
  QLineEdit* edt1 = nullptr;
  QPushButton* btnAddText = nullptr;
  QPushButton* btnAddImage = nullptr;
  QPushButton* btnDelete = nullptr;
  QPushButton* btnUp = nullptr;
  QPushButton* btnDown = nullptr;
  QSlider* trcTextHoriz = nullptr;
  QLineEdit* edtTextHoriz = nullptr;
  QSlider* trcTextVert = nullptr;
  QLineEdit* edtTextVert = nullptr;
  QSlider* trcTextTran = nullptr;
  QLineEdit* edtTextTran = nullptr;
  TTrackBar2* trcRange = nullptr;
  QLineEdit* edtStart = nullptr;
  QLineEdit* edtEnd = nullptr;
  QToolButton* btnStartDown = nullptr;
  QToolButton* btnStartUp = nullptr;
  QToolButton* btnEndDown = nullptr;
  QToolButton* btnEndUp = nullptr;
  TColorBox* suiColorBoxcmb = nullptr;
  QComboBox* suiFontCmb = nullptr;
  QComboBox* suiFontSizeCmb = nullptr;
  QCheckBox* suiChkBold = nullptr;
  QCheckBox* suiChkItalic = nullptr;
  QCheckBox* suiChkUnderline = nullptr;
  QCheckBox* suiChkStrikeOut = nullptr;
  QRadioButton* rb1 = nullptr;
  QRadioButton* rb2 = nullptr;
  TColorBox* suiColorBoxbackground = nullptr;
  QWidget* effectPage_ = nullptr;
  QTimer* refreshTimer_ = nullptr;
  QSlider* trcBrightness = nullptr;
  QSlider* trcContrast = nullptr;
  QSlider* trcSaturation = nullptr;
  QSlider* trcExposure = nullptr;
  QSpinBox* spnBrightness = nullptr;
  QSpinBox* spnContrast = nullptr;
  QSpinBox* spnSaturation = nullptr;
  QSpinBox* spnExposure = nullptr;
  QPushButton* btnReset = nullptr;
  QCheckBox* chkProcessText = nullptr;
  QCheckBox* chkProcessImage = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
  QPushButton* btnHelp = nullptr;
};

}  // namespace qiro
