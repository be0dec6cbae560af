// The watermark editor on the offscreen platform, its player on SDL's dummy drivers: the
// player's reports and frames reach it through the event loop, as in the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstring>

#include "app/frame_effects.h"
#include "app/text_box.h"
#include "app/watermark_edit.h"
#include "gui/batch_list_panel.h"
#include "gui/dialogs/watermark_dialog.h"
#include "gui/dialogs/watermark_list_delegate.h"
#include "gui/main_actions.h"
#include "gui/main_window.h"
#include "gui/preview_panel.h"
#include "gui/widgets/color_box.h"
#include "gui/widgets/layered_view.h"
#include "gui/widgets/track_bar2.h"
#include "gui_test_support.h"
#include "media/main_thread.h"

namespace qiro {
namespace {

// Microseconds per second: Duration() and the pts handed to PlayerHook are counted in this unit,
// so 10 * kSecond is the first microsecond of second 10 and 9 * kSecond + 999999 the last one of
// second 9.
constexpr std::int64_t kSecond = 1000000;

// Counts the pixels of an item's picture that are its text colour, fully covering.
int PixelsOf(const QImage& image, QRgb color) {
  // image.pixel returns ARGB and qRgb sets the alpha to 0xFF, so a pixel counts only when its
  // colour matches and it is fully opaque. Smoothed glyph edges therefore drop out, which is why
  // text checks ask for more than a floor rather than an exact total.
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x)
      count += image.pixel(x, y) == color ? 1 : 0;
  }
  return count;
}

// Types at the end of the in-place edit (it starts with its text selected).
void TypeAtEnd(QLineEdit& edit, const char* text) {
  // The End key first: with the text still selected, the typed letters would replace it instead of
  // following it.
  QTest::keyClick(&edit, Qt::Key_End);
  QTest::keyClicks(&edit, text);
}

// Converting to ARGB32 gives every layer the same format, so pixel reads, alpha checks and
// whole-image equality do not depend on how the pixmap stores its data.
QImage LayerImage(const TLayer& layer) {
  return layer.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}

// A red 40 x 30 BMP in the folder; empty when it cannot be written.
std::string RedLogo(const fixture::TTempDir& folder) {
  // RGB32 has no alpha channel, so every one of the 40 x 30 pixels is opaque red. Callers assert
  // the returned path is not empty before using it.
  QImage logo(40, 30, QImage::Format_RGB32);
  logo.fill(Qt::red);
  const std::string bmp = folder.File("logo.bmp");
  return logo.save(QString::fromStdString(bmp)) ? bmp : std::string();
}

class WaterMarkEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    // Install runs before the wakeup is set and before any dialog is opened, so each dialog finds
    // its data folder in place.
    folder_.Install(global_);
    // Calls that the player posts for the main thread are served only by a queued call on qApp.
    // They run only while the test spins the event loop, for example inside qWaitFor, just as they
    // would in the program's own loop.
    SetMainThreadWakeup([] {
      QMetaObject::invokeMethod(
          qApp, [] { ServeMainThreadCalls(); }, Qt::QueuedConnection);
    });
  }
  // Clears the wakeup so that no later test queues calls for the main thread through this
  // fixture's setup.
  void TearDown() override { SetMainThreadWakeup(nullptr); }

  // A 320 x 240 clip of 3.4 seconds.
  std::string Clip() {
    // The clip is written once per fixture folder; a second call in the same test returns the
    // existing file. Only the duration is set, so the size comes from TFixtureSpec's defaults, and
    // the tests below expect those to give 320 x 240.
    const std::string path = folder_.folder.File("clip.mp4");
    if (!std::filesystem::exists(path)) {
      fixture::EnsureLibrariesLoaded();
      fixture::TFixtureSpec spec;
      spec.durationSeconds = 3.4;
      fixture::WriteFixture(path, spec);
    }
    return path;
  }

  // Every other field keeps TlvFilesRecord's defaults; the tests that press OK with no rows expect
  // Brightness 255 and Exposure 0 from them.
  static TlvFilesRecord RecordOf(const std::string& source) {
    TlvFilesRecord record;
    record.SourceFile = source;
    return record;
  }

  // The dialog keeps a reference to record: OK writes the items into it and Cancel leaves it as it
  // was, so record must outlive the returned dialog. Warnings and help addresses go into the
  // fixture's lists instead of a message box or a browser.
  std::unique_ptr<TfrmWaterMark> Open(TlvFilesRecord& record) {
    auto dialog = std::make_unique<TfrmWaterMark>(global_, record);
    dialog->SetWarning([this](const QString& text) { warnings_ << text; });
    dialog->SetWebOpener([this](const QString& address) { opened_ << address; });
    dialog->show();
    return dialog;
  }

  template <class T>
  static T& Find(TfrmWaterMark& dialog, const char* name) {
    // Throwing instead of returning null makes a lookup with a wrong object name fail the test
    // with that name, rather than dereferencing null.
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr)
      throw std::runtime_error(std::string("no control ") + name);
    return *found;
  }

  // Drags with the left button held, in view coordinates.
  static void Drag(TLayeredView& view, QPoint from, QPoint to) {
    // Points are in the viewport's coordinates, and every event goes to the viewport widget. A
    // press and a release at the same point act as a plain click, which the selection tests use.
    QWidget* area = view.viewport();
    QTest::mousePress(area, Qt::LeftButton, {}, from);
    // The move event is built by hand so that it carries the held left button in its button state,
    // which is what the view reads as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), area->mapToGlobal(QPointF(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, {}, to);
  }

  // Hands the editor a frame as the player's video thread does, and waits until it shows.
  static void Hook(TfrmWaterMark& dialog, TBitmap24& frame, std::int64_t pts) {
    // PlayerHook is called on the test's thread. qWaitFor then spins the event loop until ShownPts
    // reports this pts, for up to 2000 ms. An ASSERT failure here returns from Hook only, and the
    // caller goes on with its next case.
    dialog.PlayerHook(frame, pts);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.ShownPts() == pts; }, 2000)) << pts;
  }

  // Members are built in declaration order, so both SDL driver variables are set before folder_
  // and global_ exist. They are restored after those are destroyed.
  test::TScopedEnvironment video_{"SDL_VIDEODRIVER", "dummy"};
  test::TScopedEnvironment audio_{"SDL_AUDIODRIVER", "dummy"};
  test::TWindowTestFolder folder_;
  TGlobalObject global_;
  // warnings_ collects each SetWarning text and opened_ each address passed to the web opener;
  // tests assert on these instead of on any dialog shown.
  QStringList warnings_, opened_;
};

TEST_F(WaterMarkEditor, AddTextTakesTheDefaultsOfTheFirstShow) {
  TlvFilesRecord record = RecordOf(Clip());
  const auto dialog = Open(record);
  // A duration above 3 s for the 3.4 s clip shows that the player opened the file before the first
  // checks.
  ASSERT_GT(dialog->Duration(), 3 * kSecond);
  // The title is "Water Mark", two spaces, then the source path exactly as it is stored in the
  // record.
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Water Mark  " + record.SourceFile);
  // The first show's choices.
  EXPECT_TRUE(Find<QRadioButton>(*dialog, "rb1").isChecked());
  const TColorBox& back = Find<TColorBox>(*dialog, "suiColorBoxbackground");
  EXPECT_EQ(back.currentIndex(), 2);
  EXPECT_EQ(back.Color(), kColorGreen);
  const TColorBox& color = Find<TColorBox>(*dialog, "suiColorBoxcmb");
  EXPECT_EQ(color.currentIndex(), 12);
  EXPECT_EQ(color.Color(), kColorBlue);
  const QComboBox& size = Find<QComboBox>(*dialog, "suiFontSizeCmb");
  // The size list holds 64 entries, with 26 chosen on the first show; the added item takes that
  // 26.
  EXPECT_EQ(size.count(), 64);
  EXPECT_EQ(size.currentText(), "26");
  EXPECT_EQ(Find<QSlider>(*dialog, "trcTextTran").value(), 125);
  // The bar and its fields show the window a new item gets.
  EXPECT_EQ(Find<QLineEdit>(*dialog, "edtStart").text(), "0:00:00");
  EXPECT_EQ(Find<QLineEdit>(*dialog, "edtEnd").text(), "0:00:03");

  // The slot is called directly, with no click, and the new row gets the list text "Add Text".
  dialog->btnAddTextClick();
  ASSERT_EQ(dialog->Items().size(), 1u);
  const TWmItemRec& entry = dialog->Items()[0];
  EXPECT_EQ(dialog->List().item(0)->text(), "Add Text");
  EXPECT_EQ(entry.item.Font.Size, 26);
  EXPECT_EQ(entry.item.Font.Color, kColorBlue);
  EXPECT_EQ(entry.item.BackColor, kColorGreen);
  // A new item has no background: the radio ends on "Transparent".
  EXPECT_EQ(entry.item.HasBackColor, 0);
  EXPECT_TRUE(Find<QRadioButton>(*dialog, "rb2").isChecked());
  EXPECT_FALSE(back.isEnabled());
  // The new item's window runs from 0 to 3 whole seconds, the same range the bar and its fields
  // showed before it was added.
  EXPECT_EQ(entry.item.StartSec, 0);
  EXPECT_EQ(entry.item.EndSec, 3);
  EXPECT_EQ(Find<TTrackBar2>(*dialog, "trcRange").PositionU(), 3);
  EXPECT_EQ(Find<QLineEdit>(*dialog, "edtEnd").text(), "0:00:03");
  ASSERT_NE(entry.Layer, nullptr);
  EXPECT_EQ(entry.Layer->Alpha(), 125);
  // The box is centred on the 320 x 240 frame, at (160, 120).
  EXPECT_EQ(entry.Layer->Rect().center(), QPointF(160, 120));
  EXPECT_EQ(dialog->View().Selected(), entry.Layer);
  // Blue glyphs on nothing.
  const QImage picture = LayerImage(*entry.Layer);
  // A transparent corner shows that no background was drawn; more than 50 fully blue pixels show
  // the glyphs in the font colour.
  EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
  EXPECT_GT(PixelsOf(picture, qRgb(0, 0, 255)), 50);
  // The text is edited in place at once.
  const QLineEdit& edit = Find<QLineEdit>(*dialog, "edt1");
  EXPECT_TRUE(edit.isVisible());
  EXPECT_EQ(edit.text(), "Add Text");

  // The player's frames reach the view.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->ShownPts() >= 0; }, 5000));
  // ShownPts stays negative until a first frame is shown, so the wait above ends only once one has
  // reached the view.
  const QImage frame = dialog->View().Picture();
  ASSERT_EQ(frame.size(), QSize(320, 240));
  // Each row copies 320 * 3 bytes, so the view's picture must hold 3 bytes per pixel. A
  // non-negative ReadFrameNumber shows a decoded fixture frame rather than a blank picture.
  TBitmap24 bitmap(320, 240);
  for (int y = 0; y < 240; ++y)
    std::memcpy(bitmap.ScanLine(y), frame.constScanLine(y), 320 * 3);
  EXPECT_GE(fixture::ReadFrameNumber(bitmap), 0);

  // Played out: paused at the start, ready to play again, the item still selected.
  const QToolButton& play = Find<QToolButton>(*dialog, "spdBtnPlay");
  // Up to 10 s for the 3.4 s clip to play out; afterwards play is enabled again, pause is disabled
  // and the selection is kept.
  ASSERT_TRUE(QTest::qWaitFor([&] { return play.isEnabled(); }, 10000));
  EXPECT_FALSE(Find<QToolButton>(*dialog, "spdBtnPause").isEnabled());
  EXPECT_EQ(dialog->View().Selected(), entry.Layer);

  // The rect is taken before OK so the stored position can be compared with it once the dialog is
  // gone.
  const QRectF rect = entry.Layer->Rect();
  // The address is HomeUrl() with the page appended, and it goes to the opener set in Open.
  dialog->btnHelpClick();
  EXPECT_EQ(opened_, QStringList{QString::fromStdString(global_.HomeUrl()) +
                                 "video-converter/how-to-add-watermark-to-a-video.htm"});
  // OK hides the dialog and writes the single text item into record.WaterMarks.
  dialog->btnOkClick();
  EXPECT_FALSE(dialog->isVisible());
  ASSERT_EQ(record.WaterMarks.size(), 1u);
  const TWmRec& stored = record.WaterMarks[0];
  EXPECT_EQ(stored.Kind, wkText);
  EXPECT_EQ(stored.Text, "Add Text");
  // The stored corner is the layer's rect rounded with RoundToPixel, while the stored size is the
  // rendered picture's size in pixels.
  EXPECT_EQ(stored.TextLeft, RoundToPixel(rect.left()));
  EXPECT_EQ(stored.TextTop, RoundToPixel(rect.top()));
  EXPECT_EQ(stored.TextWidth, picture.width());
  EXPECT_EQ(stored.TextHeight, picture.height());
  EXPECT_EQ(stored.TextOpacity, 125);
  EXPECT_EQ(stored.Font, entry.item.Font);
  EXPECT_EQ(stored.HasBackColor, 0);
  EXPECT_EQ(stored.EndSec, 3);
  // One stored watermark is enough for NeedsFrameHook to report that the record needs the frame
  // hook.
  EXPECT_TRUE(NeedsFrameHook(record));
  EXPECT_TRUE(warnings_.isEmpty()) << warnings_.join("\n").toStdString();
}

TEST_F(WaterMarkEditor, TextChangesKeepTheTopLeftCorner) {
  TlvFilesRecord record = RecordOf(Clip());
  const auto dialog = Open(record);
  dialog->btnAddTextClick();
  const TLayer& layer = *dialog->Items()[0].Layer;
  // The corner and the size are taken at font size 26, before any change.
  const QPointF corner = layer.Rect().topLeft();
  const QSizeF size = layer.Rect().size();

  // setCurrentText fires the dialog's change handler, so the item re-renders at once. 40 / 26 is
  // about 1.54, which clears the 1.3 growth asked for below.
  Find<QComboBox>(*dialog, "suiFontSizeCmb").setCurrentText("40");
  EXPECT_EQ(dialog->Items()[0].item.Font.Size, 40);
  // The corner is compared after rounding, because the re-rendered box may sit at a fractional
  // scene position.
  EXPECT_EQ(RoundToPixel(layer.Rect().left()), RoundToPixel(corner.x()));
  EXPECT_EQ(RoundToPixel(layer.Rect().top()), RoundToPixel(corner.y()));
  EXPECT_GT(layer.Rect().height(), size.height() * 1.3);
  EXPECT_GT(layer.Rect().width(), size.width() * 1.3);
  // The rect has the picture's exact size, so the layer is drawn unscaled.
  EXPECT_EQ(layer.Rect().size(), QSizeF(LayerImage(layer).size()));

  // Colour, style and background re-render the box in place as well.
  const QPointF placed = layer.Rect().topLeft();
  Find<TColorBox>(*dialog, "suiColorBoxcmb").setCurrentIndex(9);  // red
  EXPECT_GT(PixelsOf(LayerImage(layer), qRgb(255, 0, 0)), 50);
  const double narrow = layer.Rect().width();
  // Bold is stored as fsBold and widens the same text.
  Find<QCheckBox>(*dialog, "suiChkBold").setChecked(true);
  EXPECT_EQ(dialog->Items()[0].item.Font.Style, fsBold);
  EXPECT_GT(layer.Rect().width(), narrow);
  // Checking rb1 sets HasBackColor to 1, and the box is filled with the background chosen on the
  // first show, green, so its corner pixel is no longer transparent.
  Find<QRadioButton>(*dialog, "rb1").setChecked(true);
  EXPECT_EQ(dialog->Items()[0].item.HasBackColor, 1);
  EXPECT_EQ(LayerImage(layer).pixel(0, 0), qRgb(0, 0x80, 0));
  Find<TColorBox>(*dialog, "suiColorBoxbackground").setCurrentIndex(11);  // yellow
  // Yellow is stored as 0x00FFFF while its pixel reads qRgb(255, 255, 0): stored colours keep red
  // in the low byte and blue in the high byte.
  EXPECT_EQ(dialog->Items()[0].item.BackColor, 0x00FFFFu);
  EXPECT_EQ(LayerImage(layer).pixel(0, 0), qRgb(255, 255, 0));
  // After the colour, style and background changes the corner is exactly where it was, without
  // rounding.
  EXPECT_EQ(layer.Rect().topLeft(), placed);

  // The text edited in place.
  QLineEdit& edit = Find<QLineEdit>(*dialog, "edt1");
  const double before = layer.Rect().width();
  // The typed letters go to the list row and to the layer as they are typed, so the box widens
  // with the text.
  TypeAtEnd(edit, "Qiro watermark text");
  EXPECT_EQ(dialog->List().item(0)->text(), "Add TextQiro watermark text");
  EXPECT_GT(layer.Rect().width(), before);
  // A text item keeps a text.
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_Delete);
  // Return on an empty edit closes it and keeps the previous text in the row.
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_FALSE(edit.isVisible());
  EXPECT_EQ(dialog->List().item(0)->text(), "Add TextQiro watermark text");
}

TEST_F(WaterMarkEditor, PositionSlidersLeaveAnItemDraggedOffThePictureWhereItIs) {
  TlvFilesRecord record = RecordOf(Clip());
  const auto dialog = Open(record);
  dialog->btnAddTextClick();
  TLayer& layer = *dialog->Items()[0].Layer;
  QSlider& horizontal = Find<QSlider>(*dialog, "trcTextHoriz");
  QSlider& vertical = Find<QSlider>(*dialog, "trcTextVert");
  // The slider ranges follow the frame size: 320 across and 240 down.
  EXPECT_EQ(horizontal.maximum(), 320);
  EXPECT_EQ(vertical.maximum(), 240);
  // The slider value is the layer's left edge in frame pixels.
  horizontal.setValue(50);
  EXPECT_EQ(layer.Rect().left(), 50);
  const double width = layer.Rect().width();

  // Dragged part way off the left edge of the picture.
  TLayeredView& view = dialog->View();
  const QPoint grip = view.mapFromScene(layer.Rect().center());
  // The drag is 100 view pixels; the view may scale the scene, so only a left edge past -20 is
  // asserted.
  Drag(view, grip, grip - QPoint(100, 0));
  const double dragged = layer.Rect().left();
  ASSERT_LT(dragged, -20);
  // The slider cannot go below 0, so it and its edit show 0 while the item sits at a negative
  // left.
  EXPECT_EQ(horizontal.value(), 0);
  EXPECT_EQ(Find<QLineEdit>(*dialog, "edtTextHoriz").text(), "0");

  // Moving the slider does not pull the dragged item back onto the picture: its left edge and its
  // width stay as they were.
  horizontal.setValue(120);
  EXPECT_EQ(layer.Rect().left(), dragged);
  EXPECT_EQ(layer.Rect().width(), width);
  // The other edge still follows its slider.
  vertical.setValue(30);
  EXPECT_EQ(layer.Rect().top(), 30);
  EXPECT_EQ(layer.Rect().left(), dragged);

  // A click on the empty picture clears the selection; a click on the item selects it again.
  Drag(view, view.mapFromScene(QPointF(300, 230)), view.mapFromScene(QPointF(300, 230)));
  // A click at scene (300, 230), away from the item, clears both the view's selection and the
  // list's.
  EXPECT_EQ(view.Selected(), nullptr);
  EXPECT_TRUE(dialog->List().selectedItems().isEmpty());
  // A click on the item's centre selects it again in the view and makes row 0 current in the list.
  const QPoint on = view.mapFromScene(layer.Rect().center());
  Drag(view, on, on);
  EXPECT_EQ(view.Selected(), &layer);
  EXPECT_EQ(dialog->List().currentRow(), 0);
}

TEST_F(WaterMarkEditor, RowsKeepTheDrawingOrderUpDownAndDelete) {
  fixture::TTempDir pictures;
  const std::string bmp = RedLogo(pictures);
  // Stops here if the BMP could not be written, so no step runs with an empty path.
  ASSERT_FALSE(bmp.empty());
  TlvFilesRecord record = RecordOf(Clip());
  const auto dialog = Open(record);

  // A picture the conversion could not read is not added.
  EXPECT_FALSE(dialog->AddImageFile(QString::fromStdString(pictures.File("none.bmp"))));
  // An unreadable path gives false, exactly one warning and no row.
  ASSERT_EQ(warnings_.size(), 1);
  EXPECT_TRUE(warnings_[0].startsWith("Cannot read picture")) << warnings_[0].toStdString();
  EXPECT_EQ(dialog->List().count(), 0);

  // The suffixes " A" and " B" tell the two text rows apart.
  dialog->btnAddTextClick();
  TypeAtEnd(Find<QLineEdit>(*dialog, "edt1"), " A");
  dialog->btnAddTextClick();
  TypeAtEnd(Find<QLineEdit>(*dialog, "edt1"), " B");
  ASSERT_TRUE(dialog->AddImageFile(QString::fromStdString(bmp)));
  const auto texts = [&] {
    QStringList rows;
    for (int row = 0; row < dialog->List().count(); ++row)
      rows << dialog->List().item(row)->text();
    return rows;
  };
  // Compares the dialog's items, in row order, with the view's layer list, so the rows are also
  // the drawing order.
  const auto layersInRowOrder = [&] {
    std::vector<TLayer*> layers;
    for (const TWmItemRec& entry : dialog->Items())
      layers.push_back(entry.Layer);
    return layers == dialog->View().Layers();
  };
  // A picture row shows its file path as its text.
  ASSERT_EQ(texts(), QStringList({"Add Text A", "Add Text B", QString::fromStdString(bmp)}));
  EXPECT_TRUE(layersInRowOrder());
  // A picture is centred at its own size: (320 - 40) / 2 = 140 and (240 - 30) / 2 = 105.
  EXPECT_EQ(dialog->Items()[2].Layer->Rect(), QRectF(140, 105, 40, 30));
  // All 40 * 30 = 1200 pixels count, so the opaque BMP is drawn unchanged.
  EXPECT_EQ(PixelsOf(LayerImage(*dialog->Items()[2].Layer), qRgb(255, 0, 0)), 40 * 30);
  // The picture's controls are the position, opacity and window only.
  EXPECT_FALSE(Find<QComboBox>(*dialog, "suiFontCmb").isEnabled());
  // For a picture row the font and background controls are disabled.
  EXPECT_FALSE(Find<QRadioButton>(*dialog, "rb1").isEnabled());

  // Row 0 is selected; Up on the first row changes nothing.
  dialog->lsboxClick(0);
  dialog->btnUpClick();  // the first row stays first
  EXPECT_EQ(texts()[0], "Add Text A");
  // Down swaps rows 0 and 1, and the selection follows the moved row to row 1.
  dialog->btnDownClick();
  EXPECT_EQ(texts(), QStringList({"Add Text B", "Add Text A", QString::fromStdString(bmp)}));
  EXPECT_TRUE(layersInRowOrder());
  EXPECT_EQ(dialog->SelectedRow(), 1);
  // The first Down moves "Add Text A" to the last row; the second finds no row below and does
  // nothing.
  dialog->btnDownClick();
  dialog->btnDownClick();  // the last row stays last
  EXPECT_EQ(texts(), QStringList({"Add Text B", QString::fromStdString(bmp), "Add Text A"}));
  EXPECT_TRUE(layersInRowOrder());
  dialog->btnUpClick();
  EXPECT_EQ(texts(), QStringList({"Add Text B", "Add Text A", QString::fromStdString(bmp)}));

  // Deleting selects the row above.
  dialog->lsboxClick(1);
  // Row 1 is deleted, and row 0, the one above it, becomes selected in the dialog and in the list.
  dialog->btnDeleteClick();
  EXPECT_EQ(texts(), QStringList({"Add Text B", QString::fromStdString(bmp)}));
  EXPECT_TRUE(layersInRowOrder());
  EXPECT_EQ(dialog->SelectedRow(), 0);
  EXPECT_EQ(dialog->List().currentRow(), 0);

  // OK stores the two remaining rows in row order, the picture with its placed left and its own
  // width.
  dialog->btnOkClick();
  ASSERT_EQ(record.WaterMarks.size(), 2u);
  EXPECT_EQ(record.WaterMarks[0].Text, "Add Text B");
  EXPECT_EQ(record.WaterMarks[1].Kind, wkImage);
  EXPECT_EQ(record.WaterMarks[1].ImageFile, bmp);
  EXPECT_EQ(record.WaterMarks[1].ImageLeft, 140);
  EXPECT_EQ(record.WaterMarks[1].ImageWidth, 40);
}

TEST_F(WaterMarkEditor, OkWithNoRowsLeavesNoWaterMarksAndCancelKeepsTheRecord) {
  TlvFilesRecord record = RecordOf(Clip());
  // A stored text with a size and a window; opening the dialog builds one row from it.
  TWmRec text;
  text.Text = "kept";
  text.TextWidth = 40;
  text.TextHeight = 20;
  text.EndSec = 3;
  record.WaterMarks = {text};
  {
    // The inner scope destroys this dialog before the record is checked and opened again.
    const auto dialog = Open(record);
    ASSERT_EQ(dialog->List().count(), 1);
    dialog->btnAddTextClick();
    // Cancel drops the row added here and leaves the stored text untouched.
    dialog->btnCancelClick();
    EXPECT_FALSE(dialog->isVisible());
  }
  ASSERT_EQ(record.WaterMarks.size(), 1u);
  EXPECT_EQ(record.WaterMarks[0].Text, "kept");

  const auto dialog = Open(record);
  dialog->lsboxClick(0);
  // Deleting the only row also removes its layer; the second Delete has no selection and changes
  // nothing.
  dialog->btnDeleteClick();
  EXPECT_EQ(dialog->List().count(), 0);
  EXPECT_TRUE(dialog->View().Layers().empty());
  dialog->btnDeleteClick();  // nothing left to delete
  // OK with no rows empties WaterMarks, and the effect values stay at their defaults, 255 and 0.
  dialog->btnOkClick();
  EXPECT_TRUE(record.WaterMarks.empty());
  EXPECT_EQ(record.Brightness, 255);
  EXPECT_EQ(record.Exposure, 0);
  EXPECT_FALSE(NeedsFrameHook(record));
}

TEST_F(WaterMarkEditor, ReopeningRebuildsTheSameLayers) {
  fixture::TTempDir pictures;
  // An ARGB PNG whose top row is fully transparent, to check that transparency survives loading.
  QImage logo(40, 30, QImage::Format_ARGB32);
  logo.fill(qRgba(255, 0, 0, 255));
  for (int x = 0; x < 40; ++x)
    logo.setPixel(x, 0, qRgba(0, 0, 255, 0));  // a PNG keeps its transparency
  const std::string png = pictures.File("logo.png");
  ASSERT_TRUE(logo.save(QString::fromStdString(png)));
  TlvFilesRecord record = RecordOf(Clip());

  std::vector<QImage> pictureShown;
  std::vector<QRectF> placed;
  {
    const auto dialog = Open(record);
    dialog->btnAddTextClick();
    // Every control below acts on the selected text item, which is later stored with these values.
    Find<QComboBox>(*dialog, "suiFontSizeCmb").setCurrentText("30");
    Find<TColorBox>(*dialog, "suiColorBoxcmb").setCurrentIndex(9);
    Find<QCheckBox>(*dialog, "suiChkItalic").setChecked(true);
    Find<QRadioButton>(*dialog, "rb1").setChecked(true);
    Find<QSlider>(*dialog, "trcTextTran").setValue(200);
    Find<QSlider>(*dialog, "trcTextHoriz").setValue(20);
    Find<QSlider>(*dialog, "trcTextVert").setValue(30);
    TTrackBar2& range = Find<TTrackBar2>(*dialog, "trcRange");
    // The text's window becomes 1 to 2 seconds.
    range.SetPositionL(1);
    range.SetPositionU(2);
    // The picture becomes the selected row, so the opacity, position and window steps after it
    // change the picture, not the text.
    ASSERT_TRUE(dialog->AddImageFile(QString::fromStdString(png)));
    Find<QSlider>(*dialog, "trcTextTran").setValue(90);
    Find<QSlider>(*dialog, "trcTextHoriz").setValue(200);
    // Two steps up for the start and one step down for the end give the stored window 2 to 3, the
    // end not stepping onto the start.
    Find<QToolButton>(*dialog, "btnStartUp").click();
    Find<QToolButton>(*dialog, "btnStartUp").click();
    Find<QToolButton>(*dialog, "btnEndDown").click();
    // The shown pictures and rects are saved before OK to compare them with the layers rebuilt on
    // reopening.
    for (const TWmItemRec& entry : dialog->Items()) {
      pictureShown.push_back(LayerImage(*entry.Layer));
      placed.push_back(entry.Layer->Rect());
    }
    dialog->btnOkClick();
  }
  ASSERT_EQ(record.WaterMarks.size(), 2u);
  const TWmRec text = record.WaterMarks[0];
  const TWmRec picture = record.WaterMarks[1];
  EXPECT_EQ(text.TextLeft, 20);
  EXPECT_EQ(text.TextTop, 30);
  EXPECT_EQ(text.TextOpacity, 200);
  EXPECT_EQ(text.StartSec, 1);
  EXPECT_EQ(text.EndSec, 2);
  EXPECT_EQ(text.Font.Size, 30);
  EXPECT_EQ(text.Font.Style, fsItalic);
  // The red font is stored as 0x0000FF, with red in the low byte like the background colours.
  EXPECT_EQ(text.Font.Color, 0x0000FFu);
  EXPECT_EQ(text.HasBackColor, 1);
  EXPECT_EQ(picture.ImageLeft, 200);
  EXPECT_EQ(picture.ImageOpacity, 90);
  EXPECT_EQ(picture.StartSec, 2);
  EXPECT_EQ(picture.EndSec, 3);  // the bar keeps the upper thumb above the lower one
  // A transparent pixel in the PNG's top row shows that the picture layer kept the file's alpha.
  EXPECT_EQ(qAlpha(pictureShown[1].pixel(5, 0)), 0);

  // A new dialog, built only from the stored records.
  const auto dialog = Open(record);
  ASSERT_EQ(dialog->Items().size(), 2u);
  EXPECT_EQ(dialog->List().item(0)->text(), QString::fromStdString(text.Text));
  EXPECT_EQ(dialog->List().item(1)->text(), QString::fromStdString(png));
  for (std::size_t row = 0; row < 2; ++row) {
    const TLayer& layer = *dialog->Items()[row].Layer;
    // The rebuilt pictures must equal the ones shown before OK, pixel for pixel.
    EXPECT_EQ(LayerImage(layer), pictureShown[row]) << row;
    // The corners come back rounded to whole pixels, since the record holds integers, while the
    // sizes come back exactly.
    EXPECT_EQ(layer.Rect().topLeft(),
              QPointF(RoundToPixel(placed[row].left()), RoundToPixel(placed[row].top())))
        << row;
    EXPECT_EQ(layer.Rect().size(), placed[row].size()) << row;
  }
  EXPECT_EQ(dialog->Items()[0].Layer->Alpha(), 200);
  EXPECT_EQ(dialog->Items()[1].Layer->Alpha(), 90);
  // The last row is selected, its window on the bar.
  EXPECT_EQ(dialog->SelectedRow(), 1);
  // On opening, the last row is selected and its window start, 2 s, is on the bar.
  EXPECT_EQ(Find<QLineEdit>(*dialog, "edtStart").text(), "0:00:02");
  // Selecting row 0 loads its window and its font controls.
  dialog->lsboxClick(0);
  EXPECT_EQ(Find<TTrackBar2>(*dialog, "trcRange").PositionL(), 1);
  EXPECT_EQ(Find<TTrackBar2>(*dialog, "trcRange").PositionU(), 2);
  EXPECT_TRUE(Find<QCheckBox>(*dialog, "suiChkItalic").isChecked());
  EXPECT_EQ(Find<QComboBox>(*dialog, "suiFontSizeCmb").currentText(), "30");

  // A second OK with no changes must write the same records, so loading and storing round-trip.
  dialog->btnOkClick();
  ASSERT_EQ(record.WaterMarks.size(), 2u);
  // Compares field by field the fields that the dialog reads and writes.
  const auto same = [](const TWmRec& a, const TWmRec& b) {
    return a.Text == b.Text && a.Font == b.Font && a.TextLeft == b.TextLeft &&
           a.TextTop == b.TextTop && a.TextWidth == b.TextWidth && a.TextHeight == b.TextHeight &&
           a.TextOpacity == b.TextOpacity && a.BackColor == b.BackColor &&
           a.HasBackColor == b.HasBackColor && a.ImageFile == b.ImageFile &&
           a.ImageLeft == b.ImageLeft && a.ImageTop == b.ImageTop && a.ImageWidth == b.ImageWidth &&
           a.ImageHeight == b.ImageHeight && a.ImageOpacity == b.ImageOpacity && a.Kind == b.Kind &&
           a.StartSec == b.StartSec && a.EndSec == b.EndSec;
  };
  EXPECT_TRUE(same(record.WaterMarks[0], text));
  EXPECT_TRUE(same(record.WaterMarks[1], picture));
}

// The editor of a file that cannot play keeps its items, and the frame hook decides which show.
TEST_F(WaterMarkEditor, AnItemShowsFromTheFirstToTheLastMicrosecondOfItsWindow) {
  // The source file does not exist: the dialog warns that it cannot play but still builds the
  // stored item.
  TlvFilesRecord record = RecordOf(folder_.folder.File("missing.mp4"));
  TWmRec item;
  item.Text = "ten to twelve";
  item.TextLeft = 10;
  item.TextTop = 10;
  item.TextWidth = 100;
  item.TextHeight = 30;
  item.StartSec = 10;
  item.EndSec = 12;
  record.WaterMarks = {item};
  const auto dialog = Open(record);
  ASSERT_EQ(warnings_.size(), 1);
  EXPECT_TRUE(warnings_[0].startsWith("Cannot play ")) << warnings_[0].toStdString();
  ASSERT_EQ(dialog->Items().size(), 1u);
  const TLayer& layer = *dialog->Items()[0].Layer;

  // A uniform grey frame; Stride() times the height covers any padding at the end of each row.
  TBitmap24 frame(320, 240);
  std::memset(frame.Bits(), 100, std::size_t(frame.Stride()) * 240);
  struct TCase {
    std::int64_t pts;
    bool visible;
  };
  // The window 10 to 12 covers up to the last microsecond of second 12: 12.999999 s shows, while
  // 9.999999 s, 13 s and 2 s hide it. The final 2 s case goes backwards in time.
  for (const TCase& c :
       {TCase{9 * kSecond + 999999, false}, TCase{10 * kSecond, true}, TCase{11 * kSecond, true},
        TCase{12 * kSecond + 999000, true}, TCase{12 * kSecond + 999999, true},
        TCase{13 * kSecond, false}, TCase{2 * kSecond, false}}) {
    // Each case waits until the editor reports this pts as shown, and only then reads the
    // visibility.
    Hook(*dialog, frame, c.pts);
    EXPECT_EQ(layer.isVisible(), c.visible) << c.pts;
  }
  // Moving the window shows the change at once.
  dialog->lsboxClick(0);
  // The last frame shown was at 2 s, so moving the start to 1 puts 2 s inside 1 to 12. The layer
  // shows at once, with no new frame.
  Find<TTrackBar2>(*dialog, "trcRange").SetPositionL(1);
  EXPECT_TRUE(layer.isVisible());

  dialog->btnOkClick();
  ASSERT_EQ(record.WaterMarks.size(), 1u);
  EXPECT_EQ(record.WaterMarks[0].Text, "ten to twelve");
  // The start moved on the bar is what OK stores.
  EXPECT_EQ(record.WaterMarks[0].StartSec, 1);
}

// The preview draws the crop outline and the effects with the conversion's routines.
TEST_F(WaterMarkEditor, ThePreviewShowsTheCropAndTheEffects) {
  // Crop of 20 top, 30 left, 40 bottom and 50 right on a 320 x 240 frame, with brightness 128.
  TlvFilesRecord record = RecordOf(folder_.folder.File("missing.mp4"));
  record.CropTop = 20;
  record.CropLeft = 30;
  record.CropBottom = 40;
  record.CropRight = 50;
  record.Brightness = 128;
  const auto dialog = Open(record);
  // The slider shows the record's brightness but is disabled here.
  EXPECT_EQ(Find<QSlider>(*dialog, "trcBrightness").value(), 128);
  EXPECT_FALSE(Find<QSlider>(*dialog, "trcBrightness").isEnabled());

  TBitmap24 frame(320, 240);
  std::memset(frame.Bits(), 100, std::size_t(frame.Stride()) * 240);
  // A single frame at pts 0 is enough for the hook to draw the preview.
  Hook(*dialog, frame, 0);
  const QImage& shown = dialog->View().Picture();
  ASSERT_EQ(shown.size(), QSize(320, 240));
  // The raw frame is kept; the shown one has the outline, then the effects on everything.
  EXPECT_TRUE(dialog->HasStoredFrame());
  // A 1 x 1 bitmap passed through the conversion's own ApplyPreviewEffects gives the expected
  // colour of one grey pixel, and then of one green pixel.
  TBitmap24 expected(1, 1);
  const std::uint8_t grey[3] = {100, 100, 100}, green[3] = {0, 0x80, 0};
  std::memcpy(expected.Bits(), grey, 3);
  ApplyPreviewEffects(expected, 128, 0, 255, 0);
  // TBitmap24 keeps each pixel as blue, green, red, so the bytes are reversed into qRgb.
  const QRgb dimmed = qRgb(expected.Bits()[2], expected.Bits()[1], expected.Bits()[0]);
  std::memcpy(expected.Bits(), green, 3);
  ApplyPreviewEffects(expected, 128, 0, 255, 0);
  const QRgb dimmedGreen = qRgb(expected.Bits()[2], expected.Bits()[1], expected.Bits()[0]);
  // Makes sure the effect changes grey, so the equal checks that follow are not trivially met.
  EXPECT_NE(dimmed, qRgb(100, 100, 100));
  EXPECT_EQ(shown.pixel(100, 100), dimmed);
  // The outline runs along the crop's first and last kept pixels: left 30, top 20, right 320 - 50
  // - 1 = 269, bottom 240 - 40 - 1 = 199.
  EXPECT_EQ(shown.pixel(30, 20), dimmedGreen);
  EXPECT_EQ(shown.pixel(269, 199), dimmedGreen);
  // Column 29 is just outside the crop, so it shows only the dimmed grey. The hook also writes its
  // result back into the frame it was given, whose first byte per pixel is blue.
  EXPECT_EQ(shown.pixel(29, 100), dimmed);
  // The player shows what the hook drew.
  EXPECT_EQ(frame.ScanLine(100)[100 * 3], qBlue(dimmed));

  dialog->btnOkClick();
  EXPECT_EQ(record.Brightness, 128);  // the disabled page keeps the values
}

// The record's effects show whatever the sliders held before; here no slider moves.
TEST_F(WaterMarkEditor, ThePreviewShowsTheRecordsEffectsAtTheSlidersFirstValues) {
  // Brightness and saturation of 0 are set in the record only; no slider is touched.
  TlvFilesRecord record = RecordOf(folder_.folder.File("missing.mp4"));
  record.Brightness = 0;
  record.Saturation = 0;
  const auto dialog = Open(record);
  TBitmap24 frame(64, 48);
  std::memset(frame.Bits(), 30, std::size_t(frame.Stride()) * 48);
  Hook(*dialog, frame, 0);
  TBitmap24 expected(1, 1);
  std::memset(expected.Bits(), 30, 3);
  // The four values passed here are the same ones the record holds.
  ApplyPreviewEffects(expected, 0, 0, 0, 0);
  // Makes sure these effects change a byte of 30, so the check after it proves they were applied.
  ASSERT_NE(expected.Bits()[0], 30);
  EXPECT_EQ(dialog->View().Picture().pixel(10, 10),
            qRgb(expected.Bits()[2], expected.Bits()[1], expected.Bits()[0]));
}

// Stored items show as the frames get them: a text in its stored box, cut at its edges, and a
// picture at its own size, whatever size it had when it was placed.
TEST_F(WaterMarkEditor, StoredItemsShowAsTheFramesGetThem) {
  fixture::TTempDir pictures;
  const std::string bmp = RedLogo(pictures);
  ASSERT_FALSE(bmp.empty());
  TlvFilesRecord record = RecordOf(Clip());
  TWmRec text;
  text.Text = "ten to twelve";
  // Size 26, style 0 and a font colour; the name is left empty.
  text.Font = {"", 26, 0, 0xFF0000};
  text.TextLeft = 10;
  text.TextTop = 12;
  text.TextWidth = 40;  // smaller than the text
  text.TextHeight = 14;
  text.HasBackColor = 1;
  text.EndSec = 3;
  TWmRec picture;
  picture.Kind = wkImage;
  picture.ImageFile = bmp;
  picture.ImageLeft = 100;
  picture.ImageTop = 50;
  picture.ImageWidth = 80;  // the file was replaced since
  picture.ImageHeight = 10;
  picture.EndSec = 3;
  record.WaterMarks = {text, picture};
  const auto dialog = Open(record);
  ASSERT_EQ(dialog->Items().size(), 2u);

  const TLayer& box = *dialog->Items()[0].Layer;
  // The text layer keeps the stored 40 x 14 box and no transform, so nothing is scaled to fit.
  EXPECT_EQ(box.Rect(), QRectF(10, 12, 40, 14));
  EXPECT_TRUE(box.transform().isIdentity());
  // TextLayerImage renders the whole text, more than 100 pixels wide, and the layer shows only its
  // top-left 40 x 14.
  const QImage whole = TextLayerImage(text, QPalette()).convertToFormat(QImage::Format_ARGB32);
  ASSERT_GT(whole.width(), 100);
  EXPECT_EQ(LayerImage(box), whole.copy(0, 0, 40, 14));
  // What the conversion blends in: opacity 255 over black gives each byte times 255 / 256.
  TBitmap24 frame(80, 40);
  // A black frame, so the blended result is the layer's colour times 255 / 256.
  std::memset(frame.Bits(), 0, std::size_t(frame.Stride()) * 40);
  text.TextOpacity = 255;
  // The conversion's own painter draws the stored text at full opacity.
  TTextBoxPainter(QPalette()).Draw(frame, text);
  const QImage shown = LayerImage(box);
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 40; ++x) {
      // The box starts at frame pixel (10, 12), with 3 bytes per pixel.
      const std::uint8_t* drawn = frame.ScanLine(12 + y) + (10 + x) * 3;
      const QRgb p = shown.pixel(x, y);
      // Each channel is expected at (c * 255) >> 8, so 255 becomes 254 and 0 stays 0.
      ASSERT_EQ(qRgb(drawn[2], drawn[1], drawn[0]),
                qRgb((qRed(p) * 255) >> 8, (qGreen(p) * 255) >> 8, (qBlue(p) * 255) >> 8))
          << x << "," << y;
    }
  }

  const TLayer& placed = *dialog->Items()[1].Layer;
  // The picture shows at the file's own 40 x 30 size, not the stored 80 x 10.
  EXPECT_EQ(placed.Rect(), QRectF(100, 50, 40, 30));
  EXPECT_TRUE(placed.transform().isIdentity());
  dialog->btnOkClick();
  ASSERT_EQ(record.WaterMarks.size(), 2u);
  // OK stores the sizes as shown: the text's box is kept, and the picture takes the file's size.
  EXPECT_EQ(record.WaterMarks[0].TextWidth, 40);
  EXPECT_EQ(record.WaterMarks[0].TextHeight, 14);
  EXPECT_EQ(record.WaterMarks[1].ImageWidth, 40);
  EXPECT_EQ(record.WaterMarks[1].ImageHeight, 30);
}

// The list and the picture select together: a click on either's empty part clears both.
TEST_F(WaterMarkEditor, AClickBelowTheRowsClearsTheSelectionInTheListAndThePicture) {
  TlvFilesRecord record = RecordOf(folder_.folder.File("missing.mp4"));
  const auto dialog = Open(record);
  dialog->btnAddTextClick();
  dialog->btnAddTextClick();
  QListWidget& list = dialog->List();
  // Return closes the in-place editor of the second row so the clicks go to the list.
  QTest::keyClick(&Find<QLineEdit>(*dialog, "edt1"), Qt::Key_Return);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                    list.visualItemRect(list.item(0)).center());
  // The click on row 0's centre selects it, once, in the dialog and in the list.
  ASSERT_EQ(dialog->SelectedRow(), 0);
  ASSERT_EQ(list.selectedItems().size(), 1);

  // y = 3 * kRowHeight is below the two rows, which start at 0 and at kRowHeight.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(40, 3 * TfrmWaterMark::kRowHeight));
  EXPECT_TRUE(list.selectedItems().isEmpty());
  EXPECT_EQ(dialog->View().Selected(), nullptr);
  // Nothing selected, nothing moves or goes.
  const std::vector<TLayer*> layers = dialog->View().Layers();
  // With nothing selected, Down and Delete leave the layers and the rows unchanged.
  dialog->btnDownClick();
  dialog->btnDeleteClick();
  EXPECT_EQ(dialog->View().Layers(), layers);
  EXPECT_EQ(list.count(), 2);
  dialog->btnCancelClick();
}

// The keys of the dialog, as the end-to-end test drives it.
TEST_F(WaterMarkEditor, TabVisitsTheListThePropertiesAndTheButtons) {
  // Without playback the playing controls stay out of the way.
  TlvFilesRecord record = RecordOf(folder_.folder.File("missing.mp4"));
  // The missing file keeps playback off, so the play buttons do not enter the Tab order.
  const auto dialog = Open(record);
  // The dialog must be the active window for key clicks to reach its focus chain.
  QApplication::setActiveWindow(dialog.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  // Ctrl+T adds a text row and gives the focus to its in-place editor.
  QTest::keyClick(dialog.get(), Qt::Key_T, Qt::ControlModifier);
  ASSERT_EQ(dialog->List().count(), 1);
  QWidget& edit = Find<QLineEdit>(*dialog, "edt1");
  ASSERT_EQ(QApplication::focusWidget(), &edit);
  // Return ends the edit and hands the focus back to the list.
  QTest::keyClick(&edit, Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), &dialog->List());

  QStringList visited;
  // 27 Tabs go once round the 26 stops, from the list back to btnAddText. The disabled background
  // box is skipped, and rb2 gets no stop of its own.
  for (int step = 0; step < 27; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(visited.join(" ").toStdString(),
            "btnAddText btnAddImage btnDelete btnUp btnDown qt_tabwidget_tabbar suiFontCmb "
            "suiFontSizeCmb suiColorBoxcmb suiChkBold suiChkItalic suiChkUnderline "
            "suiChkStrikeOut rb1 trcTextHoriz trcTextVert trcTextTran btnStartDown btnStartUp "
            "btnEndDown btnEndUp trcRange btnOk btnCancel btnHelp lsbox btnAddText");
  // The radio pair is one stop, at its first button: space gives the item its background.
  for (int step = 0; step < 13; ++step)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // From btnAddText, 13 Tabs reach rb1, the fourteenth stop of the cycle.
  ASSERT_EQ(QApplication::focusWidget()->objectName(), "rb1");
  // Space checks rb1, which turns the background on and enables the background colour box.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(dialog->Items()[0].item.HasBackColor, 1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // Once enabled, the background box is the stop right after rb1.
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "suiColorBoxbackground");
  dialog->btnCancelClick();
}

TEST_F(WaterMarkEditor, ListRowsAreDrawnInTheirColours) {
  TlvFilesRecord record = RecordOf(folder_.folder.File("missing.mp4"));
  const auto dialog = Open(record);
  // Two rows; row 1 is selected once the editor has closed.
  dialog->btnAddTextClick();
  dialog->btnAddTextClick();
  QTest::keyClick(&Find<QLineEdit>(*dialog, "edt1"), Qt::Key_Return);
  dialog->lsboxClick(1);
  QListWidget& list = dialog->List();
  const QImage rows = list.viewport()->grab().toImage();
  // The colours are sampled 6 pixels in from the right edge, away from the icon and the text.
  const int right = list.viewport()->width() - 6;
  // The samples below take 24 as the second row's top.
  EXPECT_EQ(list.visualItemRect(list.item(1)).top(), TfrmWaterMark::kRowHeight);
  EXPECT_EQ(rows.pixel(right, 12), qRgb(0xF6, 0xF7, 0xF8));       // unselected
  // The selected row's fill sits inside its frame: y 26 is the frame, and y 25 still shows the
  // unselected colour.
  EXPECT_EQ(rows.pixel(right, 24 + 12), qRgb(0xB9, 0xCC, 0xEC));  // selected, inset
  EXPECT_EQ(rows.pixel(right, 24 + 2), qRgb(0x7A, 0xA0, 0xDA));   // its frame
  EXPECT_EQ(rows.pixel(right, 24 + 1), qRgb(0xF6, 0xF7, 0xF8));
  // The kind's icon at the left, the text from 19 pixels on.
  int iconPixels = 0, textPixels = 0;
  for (int y = 4; y < 20; ++y) {
    for (int x = 1; x < 17; ++x)
      iconPixels += rows.pixel(x, y) != qRgb(0xF6, 0xF7, 0xF8) ? 1 : 0;
    for (int x = 19; x < 60; ++x)
      textPixels += rows.pixel(x, y) != qRgb(0xF6, 0xF7, 0xF8) ? 1 : 0;
  }
  // Counting only non-background pixels shows that both the icon and the text were drawn.
  EXPECT_GT(iconPixels, 10);
  EXPECT_GT(textPixels, 20);
}

// Edit > "&Video Effect && Water Mark" edits the selected row, once the preview has let go.
TEST(WaterMarkMenu, OpensANewEditorForTheSelectedRowAfterThePreviewStops) {
  test::TScopedEnvironment video("SDL_VIDEODRIVER", "dummy");
  test::TScopedEnvironment audio("SDL_AUDIODRIVER", "dummy");
  test::TWindowTestFolder folder;
  TGlobalObject global;
  folder.Install(global);
  TMainWindow window;
  // Any warning from the main window fails the test.
  window.SetWarning(
      [](const QString&, const QString& text) { ADD_FAILURE() << text.toStdString(); });
  window.show();
  // Two 1 s clips; the second becomes row 1.
  const std::string first = folder.Clip("first.mp4", 1.0);
  const std::string second = folder.Clip("second.mp4", 1.0);
  ASSERT_EQ(window.AddFiles({QString::fromStdString(first), QString::fromStdString(second)}), 2);
  // The preview plays row 0's file while row 1 is selected for editing.
  window.Preview().PlayFile(first);
  ASSERT_EQ(window.Preview().State(), TPreviewState::Playing);
  window.List().SelectRow(1);

  // Two openings: the second must find the item that the first one stored.
  for (int opening = 0; opening < 2; ++opening) {
    TfrmWaterMark* seen = nullptr;
    // The editor runs modally inside trigger(), so this zero timer fires from within its event
    // loop. It checks the editor and closes it with OK, which lets trigger() return. An ASSERT
    // here returns from the lambda only.
    QTimer::singleShot(0, &window, [&] {
      seen = window.WaterMarkEditor();
      ASSERT_NE(seen, nullptr);
      // The preview is already stopped when the editor shows.
      EXPECT_EQ(window.Preview().State(), TPreviewState::Stopped);
      EXPECT_EQ(seen->windowTitle().toStdString(), "Water Mark  " + second);
      EXPECT_TRUE(seen->isModal());
      // On the second opening the list holds the item stored by the first OK.
      EXPECT_EQ(seen->List().count(), opening);  // the first OK's item again
      seen->btnAddTextClick();
      seen->btnOkClick();
    });
    window.Actions().effects->trigger();
    // Fails if the timer never ran, that is, if no editor was opened.
    ASSERT_NE(seen, nullptr);
  }
  // Only the selected row's record changed: row 0 has no watermarks, row 1 has two.
  EXPECT_TRUE(window.Model().Batch().Rows()[0].record.WaterMarks.empty());
  EXPECT_EQ(window.Model().Batch().Rows()[1].record.WaterMarks.size(), 2u);
}

TEST(LayeredView, ShowsTheFrameWholeOnTheCheckerboardWithItsLayers) {
  TLayeredView view;
  view.resize(440, 330);
  view.show();
  TBitmap24 frame(96, 64);
  std::memset(frame.Bits(), 40, std::size_t(frame.Stride()) * 64);
  view.SetPicture(frame);
  QImage red(10, 10, QImage::Format_ARGB32);
  red.fill(Qt::red);
  // A 10 x 10 opaque red layer at scene (40, 20).
  TLayer* layer = view.AddLayer(red, QRectF(40, 20, 10, 10), 255, 1);
  // 96 x 64 in 440 x 330: the full width, 293 pixels high, centred.
  const QRect area = view.PictureArea();
  // 96 x 64 scaled to 440 wide is about 4.58 times, so it is 64 * 4.58 = 293 high and starts (330
  // - 293) / 2 = 18 from the top.
  EXPECT_NEAR(area.width(), 440, 1);
  EXPECT_NEAR(area.height(), 293, 1);
  EXPECT_NEAR(area.top(), 18, 1);

  QImage shown = view.viewport()->grab().toImage();
  // These three points are above the picture area, so they show the checkerboard, with a grey
  // square at the corner.
  EXPECT_EQ(shown.pixel(2, 2), 0xFFB0B0B0);  // the checkerboard's grey square first
  EXPECT_EQ(shown.pixel(15, 2), 0xFFFFFFFF);
  EXPECT_EQ(shown.pixel(15, 15), 0xFFB0B0B0);
  EXPECT_EQ(shown.pixel(220, 100), qRgb(40, 40, 40));
  // The layer's centre in scene coordinates, mapped into the viewport.
  const QPoint onLayer = view.mapFromScene(QPointF(45, 25));
  EXPECT_EQ(shown.pixel(onLayer), qRgb(255, 0, 0));

  // At alpha 128 over grey 40, red comes to about (255 + 40) / 2 and green to 40 / 2 = 20.
  layer->SetAlpha(128);
  shown = view.viewport()->grab().toImage();
  EXPECT_NEAR(qRed(shown.pixel(onLayer)), (255 + 40) / 2, 2);
  EXPECT_NEAR(qGreen(shown.pixel(onLayer)), 20, 2);
  // A hidden layer is not drawn, so the frame's grey shows through at its place.
  layer->setVisible(false);
  shown = view.viewport()->grab().toImage();
  EXPECT_EQ(shown.pixel(onLayer), qRgb(40, 40, 40));
}

}  // namespace
}  // namespace qiro
