#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "app/file_information.h"
#include "engine/ffmpeg_converter.h"

class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace qiro {

// "File infomation": the technical facts of a source file, probed through a conversion
// component of the window's own so that the main window's converter is not touched.
class TFileInfoDialog : public QDialog {
 public:
  static constexpr int kWidth = 420;
  static constexpr int kHeight = 460;

  explicit TFileInfoDialog(QWidget* parent = nullptr);
  ~TFileInfoDialog() override;

  // Fills the window with the file's facts and shows it modally.
  void ShowFile(const std::string& path);
  // Fills the window without showing it.
  void Fill(const std::string& path);

  QLineEdit& FileName() { return *fileName_; }
  QLineEdit& Duration() { return *duration_; }
  QLineEdit& Format() { return *format_; }
  QLineEdit& Resolution() { return *resolution_; }
  QLineEdit& VideoBitRate() { return *videoBitRate_; }
  QLineEdit& FrameRate() { return *frameRate_; }
  QLineEdit& TotalFrames() { return *totalFrames_; }
  QLineEdit& AudioFormat() { return *audioFormat_; }
  QLineEdit& SampleRate() { return *sampleRate_; }
  QLineEdit& Channels() { return *channels_; }
  QLineEdit& AudioBitRate() { return *audioBitRate_; }
  QLabel& ErrorLine() { return *error_; }

 protected:
  void done(int result) override;
  void showEvent(QShowEvent* event) override;

 private:
  void AlignFileRows();

  QFormLayout* fileForm_ = nullptr;
  QGroupBox* videoGroup_ = nullptr;
  std::unique_ptr<TFFmpegConverter> converter_;
  QLineEdit* fileName_;
  QLineEdit* duration_;
  QLineEdit* format_;
  QLineEdit* resolution_;
  QLineEdit* videoBitRate_;
  QLineEdit* frameRate_;
  QLineEdit* totalFrames_;
  QLineEdit* audioFormat_;
  QLineEdit* sampleRate_;
  QLineEdit* channels_;
  QLineEdit* audioBitRate_;
  QLabel* error_;
};

}  // namespace qiro
