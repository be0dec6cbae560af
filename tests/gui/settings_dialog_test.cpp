/*
 * Drives the settings dialog with real keyboard, mouse and focus events, then checks what it
 * shows, what it refuses and what it writes to the settings file. Each fixture test starts from a
 * freshly written format profile and a settings file naming format 1. The dialog's message box and
 * beep are swapped for recorders, so refusals are counted instead of blocking. Box checks run when
 * a box loses focus, so helpers type and then move focus to the zoom box. The last test goes from
 * the main window's settings command through a headless conversion run and a window batch,
 * comparing stream facts of the outputs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/format_table.h"
#include "clip_reader.h"
#include "gui/dialogs/settings_dialog.h"
#include "gui/format_drop_list.h"
#include "gui/format_picker.h"
#include "gui/main_window.h"
#include "gui_test_support.h"
#include "media/probe.h"
#include "x_session.h"

namespace qiro {
namespace {

// Format 1 has every list, 3 has no audio, 4 offers one frame size only.
constexpr char kProfile[] =
    "[formatInfo1]\n"
    "Format=mp4\nFileExt=mp4\n"
    "VideoSize=320x240,640x480\nVideoBitRate=384,768\nFrameRate=25,29.97\n"
    "VideoEncoder=MPEG-4,H264\nAudioBitRate=96,128\nSampleRate=44100,48000\n"
    "AudioEncoder=AAC,GSM\nChannel=stereo 2 channels,mono 1 channel\nVolume=100%,110%\n"
    "iVideoSize=1\niVideoBitRate=1\niAudioBitRate=1\niSampleRate=1\niVolume=0\n"
    "[formatInfo3]\n"
    "VideoSize=320x240\nVideoBitRate=768\nFrameRate=25\nVideoEncoder=MPEG-4\n"
    "AudioBitRate=96\nSampleRate=44100\nAudioEncoder=null\nChannel=mono 1 channel\nVolume=100%\n"
    "[formatInfo4]\n"
    "VideoSize=320x240\nVideoBitRate=768\nFrameRate=25\nVideoEncoder=MPEG-4\n"
    "AudioBitRate=96\nSampleRate=44100\nAudioEncoder=AAC\nChannel=mono 1 channel\nVolume=100%\n";

// One call of the dialog's message hook, kept so a test can check both how many refusals appeared
// and their exact title and wording.
struct TShownMessage {
  QMessageBox::Icon icon;
  QString title;
  QString text;
};

// Members are built in declaration order, so the folder and the global object exist before the
// dialog that is constructed from the global object.
class SettingsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The profile and the settings file are written before Show, so the dialog loads format 1 from
    // them when it first appears.
    folder_.CreateDataFolder();
    test::WriteText(global_.FormatIniPath(), kProfile);
    test::WriteText(global_.SettingsIniPath(),
                    "[settings]\nFormatCode=1\nFormatName=iPod Video H.264 (*.mp4)\n");
    // Recording instead of showing keeps each refusal from opening a modal box that would stall
    // the event loop.
    dialog_.SetMessage([this](QMessageBox::Icon icon, const QString& title, const QString& text) {
      messages_.push_back({icon, title, text});
    });
    dialog_.SetBeep([this] { ++beeps_; });
    Show();
  }

  void Show() {
    dialog_.show();
    dialog_.activateWindow();
    // Focus only moves inside an active window; without this wait, setFocus would do nothing and
    // no leave check would ever run.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog_));
  }

  // Rereads the settings file on each call, so a value appears only after the dialog has really
  // written it.
  TIniFile Settings() const { return global_.Settings(); }
  std::string Choice(const char* key, int code = 1) const {
    return Settings().ReadString(FormatSectionName(code), key, "<none>");
  }
  QComboBox& Box(TProfileList list) { return dialog_.Combo(list); }

  // Types into the box and leaves it for the next list, as Tab does.
  void TypeAndLeave(TProfileList list, const QString& keys) {
    QComboBox& box = Box(list);
    box.setFocus();
    // Selecting all first makes the typed keys replace the current text instead of being inserted
    // into it.
    box.lineEdit()->selectAll();
    QTest::keyClicks(&box, keys);
    // Moving focus with TabFocusReason is what runs the box's leave check, just as a real Tab
    // would.
    dialog_.ZoomCombo().setFocus(Qt::TabFocusReason);
  }

  // The group is looked up by code / 100, so code 401 is in group 4 while codes 3 and 4 are in
  // group 0; its row is pressed near the left edge before the format's row is pressed further in.
  void ChooseFormat(int code) {
    TFormatListModel& model = dialog_.FormatModel();
    QTest::mouseClick(&dialog_.DropButton(), Qt::LeftButton);
    const std::string_view caption = FormatGroups()[std::size_t(code / 100)].caption;
    const QString group = QString::fromUtf8(caption.data(), qsizetype(caption.size()));
    dialog_.FormatList().PressRow(model.RowOfName(group), 5);
    for (int row = 0; row < model.rowCount(); ++row) {
      // Rows are matched on both the code and IsFormat, so a group row is never picked.
      if (model.Item(row).Code == code && model.Item(row).IsFormat)
        dialog_.FormatList().PressRow(row, 60);
    }
  }

  test::TWindowTestFolder folder_;
  TGlobalObject global_;
  TSettingsDialog dialog_{global_};
  std::vector<TShownMessage> messages_;
  int beeps_ = 0;
};

// The profile's iVideoSize and iSampleRate of 1 are not applied when the dialog opens; they show
// only after Default below, as 640x480 and 48000.
TEST_F(SettingsDialog, ShowsTheStoredFormatAndTheProfilesLists) {
  EXPECT_EQ(dialog_.size(), QSize(475, 370));
  EXPECT_EQ(dialog_.FormatText().text(), "iPod Video H.264 (*.mp4)");
  EXPECT_EQ(dialog_.FormatCode(), 1);
  EXPECT_EQ(Box(plVideoSize).count(), 2);
  EXPECT_EQ(Box(plVideoSize).currentText(), "320x240");  // nothing stored: position 0
  EXPECT_EQ(Box(plVolume).currentText(), "100%");
  // The volume list holds two items, and its visible count equals that.
  EXPECT_EQ(Box(plVolume).maxVisibleItems(), 2);
  EXPECT_EQ(dialog_.ZoomCombo().currentText(), "Full screen");
  EXPECT_TRUE(dialog_.FormatText().hasFocus());
  // Tab walks the format, the video lists, the audio lists and the buttons in order.
  QStringList chain;
  // Fourteen focusable widgets plus one more step, which shows that Tab wraps back to edt1.
  for (int step = 0; step < 15; ++step) {
    chain << QApplication::focusWidget()->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(chain.join(' '),
            "edt1 cmbVideoSize cmbVideoBitRate cmbVideoEncoder cmbFrameRate cmbZoom cmbSamplerate "
            "cmbAudioBitRate cmbAudioEncoder cmbChannel cmbVolume btnDefault btnOk btnCancel edt1");
  EXPECT_TRUE(messages_.empty());  // leaving unchanged boxes shows nothing

  // Default selects the profile's default positions and stores nothing.
  QTest::mouseClick(&dialog_.DefaultButton(), Qt::LeftButton);
  EXPECT_EQ(Box(plVideoSize).currentText(), "640x480");
  EXPECT_EQ(Box(plSampleRate).currentText(), "48000");
  EXPECT_EQ(Choice("iVideoSize"), "<none>");
}

TEST_F(SettingsDialog, FrameSizeIsCheckedWhenTheBoxIsLeft) {
  // 641x481 is odd on both sides; each side is lowered to the next even number, giving 640x480,
  // and the message names that value.
  TypeAndLeave(plVideoSize, "641x481");
  EXPECT_EQ(Box(plVideoSize).currentText(), "640x480");
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].title, "Input Error!");
  EXPECT_EQ(messages_[0].text, "Frame Size must be a multiple of 2.\nThe correct value:640x480");

  TypeAndLeave(plVideoSize, "0x0");
  // Zero sides are raised to 2, with a second message.
  EXPECT_EQ(Box(plVideoSize).currentText(), "2x2");
  EXPECT_EQ(messages_.size(), 2u);

  // "abc" cannot be typed (the filter takes one letter only), so it is pasted.
  Box(plVideoSize).setFocus();
  // setEditText bypasses the typing filter, so the leave check receives the whole string.
  Box(plVideoSize).setEditText("abc");
  dialog_.ZoomCombo().setFocus(Qt::TabFocusReason);
  ASSERT_EQ(messages_.size(), 3u);
  EXPECT_EQ(messages_[2].text, "Frame Size is not a valid value!");
  EXPECT_EQ(Box(plVideoSize).currentText(), "640x480");  // the second item
  EXPECT_EQ(Box(plVideoSize).currentIndex(), 1);
}

// The drop button takes no focus; opening the format list from it leaves the box all the same.
TEST_F(SettingsDialog, OpeningTheFormatListChecksTheTypedBoxFirst) {
  QComboBox& size = Box(plVideoSize);
  size.setFocus();
  size.lineEdit()->selectAll();
  QTest::keyClicks(&size, "641x481");
  // The drop button takes no focus, so this click runs the pending check first, and the refusal
  // stops the list from opening.
  QTest::mouseClick(&dialog_.DropButton(), Qt::LeftButton);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].title, "Input Error!");
  EXPECT_EQ(size.currentText(), "640x480");
  EXPECT_FALSE(dialog_.FormatList().isVisible());

  // Once checked, the list opens; leaving it and pressing OK stores the corrected size.
  QTest::mouseClick(&dialog_.DropButton(), Qt::LeftButton);
  ASSERT_TRUE(dialog_.FormatList().isVisible());
  QTest::keyClick(&dialog_.FormatList(), Qt::Key_Escape);
  QTest::mouseClick(&dialog_.OkButton(), Qt::LeftButton);
  // The count stays at 1, so OK accepted the corrected 640x480 without another message.
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(Choice("paraVideoSize"), "640x480");
}

TEST_F(SettingsDialog, AsSourceAndDecimalAudioBitRatesAreAccepted) {
  // "as source" is accepted in each of these four boxes, although none of their lists contains it.
  for (TProfileList list : {plVideoSize, plVideoBitRate, plSampleRate, plAudioBitRate}) {
    Box(list).setFocus();
    Box(list).setEditText("as source");
    dialog_.ZoomCombo().setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Box(list).currentText(), "as source") << list;
  }
  Box(plAudioBitRate).setFocus();
  // A decimal is accepted only as an audio bit rate; in the video bit rate box the same 96.5 is
  // refused and the box returns to 768.
  Box(plAudioBitRate).setEditText("96.5");
  dialog_.ZoomCombo().setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Box(plAudioBitRate).currentText(), "96.5");

  Box(plVideoBitRate).setFocus();
  Box(plVideoBitRate).setEditText("96.5");
  dialog_.ZoomCombo().setFocus(Qt::TabFocusReason);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "Video BitRate is not a valid value!");
  EXPECT_EQ(Box(plVideoBitRate).currentText(), "768");

  // A box with one item keeps the refused text.
  ChooseFormat(4);
  Box(plSampleRate).setFocus();
  Box(plSampleRate).setEditText("4x");
  dialog_.ZoomCombo().setFocus(Qt::TabFocusReason);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1].text, "Audio SampleRate is not a valid value!");
  EXPECT_EQ(Box(plSampleRate).currentText(), "4x");
}

TEST_F(SettingsDialog, TypingFiltersRefuseWithABeep) {
  Box(plVideoBitRate).setFocus();
  Box(plVideoBitRate).lineEdit()->clear();
  // The letter and the dot are each dropped with a beep and a "Please enter numerical." message,
  // which leaves 125, two beeps and two messages.
  QTest::keyClicks(&Box(plVideoBitRate), "12a.5");
  EXPECT_EQ(Box(plVideoBitRate).currentText(), "125");
  EXPECT_EQ(beeps_, 2);
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].text, "Please enter numerical.");

  Box(plVideoSize).setFocus();
  Box(plVideoSize).lineEdit()->clear();
  // The second x and the y are dropped here, so "64xx0y" becomes "64x0" and the beep count rises
  // from 2 to 4.
  QTest::keyClicks(&Box(plVideoSize), "64xx0y");
  EXPECT_EQ(Box(plVideoSize).currentText(), "64x0");
  EXPECT_EQ(beeps_, 4);
  EXPECT_EQ(messages_.size(), 2u);  // the frame size box refuses without a message
}

TEST_F(SettingsDialog, OkStoresTheChoicesAndTheFormat) {
  // 400x300 matches no item, so OK stores iVideoSize -1 and keeps the typed text as paraVideoSize.
  TypeAndLeave(plVideoSize, "400x300");
  Box(plVolume).setCurrentIndex(0);        // 100%
  Box(plAudioEncoder).setCurrentIndex(1);  // GSM
  Box(plSampleRate).setCurrentIndex(1);    // 48000
  Box(plChannel).setCurrentIndex(0);       // stereo
  dialog_.ZoomCombo().setCurrentIndex(2);
  QTest::mouseClick(&dialog_.OkButton(), Qt::LeftButton);
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog_.isVisible());

  EXPECT_EQ(Choice("iVideoSize"), "-1");
  EXPECT_EQ(Choice("paraVideoSize"), "400x300");
  // Choices are stored as encoder values rather than as box text: 100% becomes 256, GSM becomes
  // libgsm and zoom index 2 becomes pan.
  EXPECT_EQ(Choice("paraVolume"), "256");
  EXPECT_EQ(Choice("paraAudioEncoder"), "libgsm");
  // With GSM, 8000 and one channel are stored, although 48000 and stereo were selected.
  EXPECT_EQ(Choice("paraSampleRate"), "8000");
  EXPECT_EQ(Choice("paraChannel"), "1");
  EXPECT_EQ(Choice("paraZoom"), "pan");
  EXPECT_EQ(Choice("Description"), "iPod Video H.264 (*.mp4)");
  // OK also stores format 1 as the current code and as entry "0" of the lstformat section.
  EXPECT_EQ(Settings().ReadString(kSettingsSection, kFormatCodeKey, ""), "1");
  EXPECT_EQ(Settings().ReadString("lstformat", "0", ""), "1");

  // The typed size is shown again; 110% then stores no volume.
  Show();
  EXPECT_EQ(Box(plVideoSize).currentText(), "400x300");
  EXPECT_EQ(Box(plVideoSize).currentIndex(), -1);
  // "none" is written straight into the file, to show that choosing 110% leaves paraVolume as it
  // is while iVolume records position 1.
  Settings().Update([](TIniDocument& document) {
    return document.SetValue("formatInfo1", "paraVolume", "none");
  });
  Box(plVolume).setCurrentIndex(1);
  QTest::mouseClick(&dialog_.OkButton(), Qt::LeftButton);
  EXPECT_EQ(Choice("paraVolume"), "none");
  EXPECT_EQ(Choice("iVolume"), "1");
}

TEST_F(SettingsDialog, AProfileWithoutAudioGreysTheAudioGroupOut) {
  // Format 3 has AudioEncoder=null, which disables all five audio boxes while the video boxes and
  // zoom stay usable.
  ChooseFormat(3);
  EXPECT_EQ(dialog_.FormatCode(), 3);
  EXPECT_FALSE(dialog_.FormatList().isVisible());
  for (TProfileList list : {plSampleRate, plAudioBitRate, plAudioEncoder, plChannel, plVolume}) {
    EXPECT_FALSE(Box(list).isEnabled()) << list;
    EXPECT_NE(Box(list).palette().color(QPalette::Disabled, QPalette::Text), QColor(Qt::black));
  }
  for (TProfileList list : {plVideoSize, plVideoBitRate, plVideoEncoder, plFrameRate})
    EXPECT_TRUE(Box(list).isEnabled()) << list;
  EXPECT_TRUE(dialog_.ZoomCombo().isEnabled());

  // Choosing stored nothing; Cancel leaves it so.
  EXPECT_EQ(Settings().ReadString(kSettingsSection, kFormatCodeKey, ""), "1");
  QTest::mouseClick(&dialog_.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(dialog_.result(), QDialog::Rejected);
  EXPECT_EQ(Settings().ReadString(kSettingsSection, kFormatCodeKey, ""), "1");
  EXPECT_FALSE(Settings().SectionExists("formatInfo3"));
}

TEST_F(SettingsDialog, FormatListDropsBelowTheTextAndGrowsToItsLimit) {
  TFormatDropList& list = dialog_.FormatList();
  QTest::mouseClick(&dialog_.FormatText(), Qt::LeftButton);
  ASSERT_TRUE(list.isVisible());
  EXPECT_EQ(list.height(), 7 * 20);
  // The list's top equals the bottom of the format text in dialog coordinates, so it drops
  // directly below the text.
  EXPECT_EQ(list.geometry().top(),
            dialog_.FormatText().mapTo(&dialog_, QPoint(0, dialog_.FormatText().height())).y());
  // Keys: Right opens a group, Escape closes the list and nothing else.
  list.SelectRow(4);
  // Right on row 4 opens that group, adding 10 rows to the model's 6 and growing the list to 247
  // pixels.
  QTest::keyClick(&list, Qt::Key_Right);
  EXPECT_EQ(dialog_.FormatModel().rowCount(), 6 + 10);
  EXPECT_EQ(list.height(), 247);
  QTest::keyClick(&list, Qt::Key_Down);
  QTest::keyClick(&list, Qt::Key_Escape);
  EXPECT_FALSE(list.isVisible());
  EXPECT_TRUE(dialog_.isVisible());
  EXPECT_TRUE(dialog_.FormatText().hasFocus());
  // Enter picks the entry the arrows reach.
  QTest::keyClick(&dialog_.FormatText(), Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(list.isVisible());
  list.SelectRow(dialog_.FormatModel().RowOfName("MPEG-1 Video (*.mpg)"));
  // Down moves from MPEG-1 to MPEG-2, and Return picks it, giving code 401 while the dialog stays
  // open.
  QTest::keyClick(&list, Qt::Key_Down);
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_EQ(dialog_.FormatCode(), 401);
  EXPECT_EQ(dialog_.FormatText().text(), "MPEG-2 Video (*.mpg)");
  EXPECT_TRUE(dialog_.isVisible());
}

TEST_F(SettingsDialog, EnterConfirmsAfterTheFocusedBoxsCheckAndEscapeCancels) {
  QComboBox& size = Box(plVideoSize);
  size.setFocus();
  size.lineEdit()->selectAll();
  QTest::keyClicks(&size, "641x481");
  // Return runs the focused box's check first; the refusal keeps the dialog open and adds no item
  // to the list.
  QTest::keyClick(&size, Qt::Key_Return);
  // The check comes first and the dialog stays, showing the corrected size.
  EXPECT_TRUE(dialog_.isVisible());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(size.currentText(), "640x480");
  EXPECT_EQ(size.count(), 2);  // Enter adds no item
  QTest::keyClick(&size, Qt::Key_Return);
  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_EQ(Choice("paraVideoSize"), "640x480");

  Show();
  Box(plVideoBitRate).setFocus();
  QTest::keyClicks(&Box(plVideoBitRate), "9");
  // Escape rejects while a box is being edited, so the typed 9 is dropped and the 384 stored by
  // the earlier OK remains.
  QTest::keyClick(&Box(plVideoBitRate), Qt::Key_Escape);
  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_EQ(dialog_.result(), QDialog::Rejected);
  EXPECT_EQ(Choice("paraVideoBitRate"), "384");
}

struct TOutputFacts {
  int width = 0;
  int height = 0;
  int sampleRate = 0;
  int videoBitRate = 0;
};

// The loop keeps the last video stream's size and the last audio stream's sample rate; the bit
// rate comes from the probe with stream index -1 and stays 0 if opening or reading fails.
TOutputFacts FactsOf(const std::string& path) {
  TOutputFacts facts;
  const fixture::TClipInfo clip = fixture::ReadClip(path);
  for (const fixture::TClipStream& stream : clip.streams) {
    if (stream.type == AVMEDIA_TYPE_VIDEO) {
      facts.width = stream.width;
      facts.height = stream.height;
    } else if (stream.type == AVMEDIA_TYPE_AUDIO) {
      facts.sampleRate = stream.sampleRate;
    }
  }
  TAVProbe probe;
  TVideoStreamInfo video;
  if (probe.Open(path) && probe.GetVideoStreamInfo(-1, video))
    facts.videoBitRate = video.BitRate;
  return facts;
}

// The choices confirmed with OK in the dialog the main window opens are the ones the next
// headless run and the window's next batch convert with.
TEST(SettingsDialogEndToEnd, OkChoicesAreUsedByTheNextConvertRunAndTheNextBatch) {
  test::TWindowTestFolder folder;
  {
    TGlobalObject global;
    folder.Install(global);
  }
  const std::string clip = folder.Clip("clip.mp4", 2.0);
  auto window = std::make_unique<TMainWindow>();
  QStringList warnings;
  window->SetWarning([&](const QString&, const QString& text) { warnings << text; });
  // Of the session's two end actions, the second fails the test if it is ever called.
  window->Session().SetEndActions({[](const QString&) {}, [] { FAIL(); }});
  window->show();

  bool confirmed = false;
  // The zero timer's body runs inside the event loop entered by trigger below, so it can work the
  // open dialog and close it with OK.
  QTimer::singleShot(0, [&] {
    TSettingsDialog& dialog = window->SettingsDialog();
    TFormatListModel& model = dialog.FormatModel();
    dialog.ToggleFormatList();
    dialog.FormatList().PressRow(model.RowOfName("General Video formates"), 5);
    dialog.FormatList().PressRow(model.RowOfName("MPEG-4 Video (*.mp4)"), 60);
    dialog.Combo(plVideoSize).setEditText("208x160");
    dialog.Combo(plVideoBitRate).setEditText("100");
    dialog.Combo(plSampleRate).setCurrentIndex(dialog.Combo(plSampleRate).findText("22050"));
    // Recorded before OK is pressed and checked only after trigger returns; the picked row must
    // give code 402.
    confirmed = dialog.FormatCode() == 402;
    QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton);
  });
  window->Actions().settings->trigger();
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(window->Picker().FormatText().text(), "MPEG-4 Video (*.mp4)");

  // The clip at the profile's own bit rate for this format, 2000 kbit/s, for comparison: the
  // chosen 100 kbit/s must come out far below it.
  const std::string defaults = folder.folder.File("defaults");
  // The comparison run overrides the video bit rate with 2000 through --param and writes to its
  // own folder.
  test::RunProgram({QIRO_CONVERT_PROGRAM, "-o", defaults, "--param", "paraVideoBitRate=2000", clip},
                   {{"QT_QPA_PLATFORM", "offscreen"}});
  const int defaultBitRate = FactsOf(defaults + "/clip_(new).mp4").videoBitRate;
  const auto expectChoices = [defaultBitRate](const std::string& path) {
    const TOutputFacts facts = FactsOf(path);
    EXPECT_EQ(facts.width, 208) << path;
    EXPECT_EQ(facts.height, 160) << path;
    EXPECT_EQ(facts.sampleRate, 22050) << path;
    EXPECT_GT(facts.videoBitRate, 0) << path;
    // The bound is half the measured default, so the chosen 100 kbit/s has to come out well below
    // the 2000 kbit/s run.
    EXPECT_LT(facts.videoBitRate, defaultBitRate / 2) << path << " " << defaultBitRate;
  };
  const std::string headless = folder.folder.File("headless");
  // This run passes no parameters, so the 208x160, 22050 and 100 choices can only come from the
  // settings file written by OK.
  const std::string report = test::RunProgram({QIRO_CONVERT_PROGRAM, "-o", headless, clip},
                                              {{"QT_QPA_PLATFORM", "offscreen"}});
  EXPECT_NE(report.find("OK " + clip), std::string::npos) << report;
  expectChoices(headless + "/clip_(new).mp4");

  // Exactly one file must be accepted; any warnings are joined into the failure text.
  ASSERT_EQ(window->AddFiles({QString::fromStdString(clip)}), 1)
      << warnings.join("|").toStdString();
  window->StartClick();  // returns when the batch has ended
  // The batch output uses the same clip_(new).mp4 name as the headless run, in the folder's output
  // directory.
  expectChoices(folder.Output() + "/clip_(new).mp4");
}

}  // namespace
}  // namespace qiro
