/*
 * Tests the output-settings logic: checking typed values per profile list, filtering keys as they
 * are typed, loading list choices from a format profile plus stored settings, applying the
 * profile's defaults, and saving choices back to the ini file. kFormats is one shared profile
 * document that every test reads. Saved choices are loaded again to check that they round-trip.
 */
#include <gtest/gtest.h>

#include "app/output_settings.h"
#include "app/settings_names.h"
#include "app_test_support.h"
#include "temp_dir.h"

namespace qiro {
namespace {

// Format 7 has full video and audio lists, i* default indexes and para* tuning values. Format 500
// is audio-only, with "null" video lists and an empty audio bit-rate list. Format 501 has a "null"
// audio encoder. iAudioEncoder=9 points past the two encoders on purpose.
const TIniDocument kFormats = TIniDocument::Parse(
    "[formatInfo7]\n"
    "VideoSize=320x240,640x480\nVideoBitRate=\nFrameRate=25,29.97\nVideoEncoder=MPEG-4,H264\n"
    "AudioBitRate=96,128\nSampleRate=44100,22050\nAudioEncoder=AAC,GSM\n"
    "Channel=stereo 2 channels,mono 1 channel\nVolume=50%,100%,110%\n"
    "iVideoSize=1\niFrameRate=1\niAudioBitRate=1\niVolume=1\niAudioEncoder=9\n"
    "paraBitExact=true\nparaGop=12\nparaLevel=0\n"
    "[formatInfo500]\n"
    "VideoSize=null\nVideoBitRate=null\nFrameRate=null\nVideoEncoder=null\n"
    "AudioBitRate=\nSampleRate=44100\nAudioEncoder=MP3\nChannel=mono 1 channel\nVolume=100%\n"
    "[formatInfo501]\n"
    "VideoSize=640x480\nVideoEncoder=MPEG-4\nAudioEncoder=null\nSampleRate=44100\n");

TEST(OutputSettings, TypedValuesAreCheckedAsTheirBoxesAllow) {
  // The last field holds the corrected value for tcCorrected and the expected message otherwise,
  // which is empty when the text is accepted.
  struct TCase {
    TProfileList list;
    const char* text;
    TTypedCheck::TVerdict verdict;
    const char* correctedOrMessage;
  };
  // Each frame-size side is expected to be rounded down to even and then raised to at least 2:
  // 641x481 gives 640x480, 1x3 gives 2x2. "As source" passes in any case. Video and sample rates
  // need whole numbers, while audio bit rates allow one decimal point. Too large a number is
  // invalid, and channel text is not checked.
  const TCase cases[] = {
      {plVideoSize, "640x480", TTypedCheck::tcAccepted, ""},
      {plVideoSize, "As Source (keep)", TTypedCheck::tcAccepted, ""},
      {plVideoSize, "641x481", TTypedCheck::tcCorrected, "640x480"},
      {plVideoSize, "0x0", TTypedCheck::tcCorrected, "2x2"},
      {plVideoSize, "1x3", TTypedCheck::tcCorrected, "2x2"},
      {plVideoSize, "abc", TTypedCheck::tcInvalid, "Frame Size is not a valid value!"},
      {plVideoSize, "640", TTypedCheck::tcInvalid, "Frame Size is not a valid value!"},
      {plVideoSize, "640x", TTypedCheck::tcInvalid, "Frame Size is not a valid value!"},
      {plVideoSize, "-640x480", TTypedCheck::tcInvalid, "Frame Size is not a valid value!"},
      {plVideoSize, "64x0x480", TTypedCheck::tcInvalid, "Frame Size is not a valid value!"},
      {plVideoSize, "99999999999x2", TTypedCheck::tcInvalid, "Frame Size is not a valid value!"},
      {plVideoBitRate, "768", TTypedCheck::tcAccepted, ""},
      {plVideoBitRate, "AS SOURCE", TTypedCheck::tcAccepted, ""},
      {plVideoBitRate, "96.5", TTypedCheck::tcInvalid, "Video BitRate is not a valid value!"},
      {plVideoBitRate, "", TTypedCheck::tcInvalid, "Video BitRate is not a valid value!"},
      {plSampleRate, "as source", TTypedCheck::tcAccepted, ""},
      {plSampleRate, "44k", TTypedCheck::tcInvalid, "Audio SampleRate is not a valid value!"},
      {plAudioBitRate, "96.5", TTypedCheck::tcAccepted, ""},
      {plAudioBitRate, "as source", TTypedCheck::tcAccepted, ""},
      {plAudioBitRate, "96.5.1", TTypedCheck::tcInvalid, "Audio BitRate is not a valid value!"},
      {plAudioBitRate, ".", TTypedCheck::tcInvalid, "Audio BitRate is not a valid value!"},
      {plChannel, "anything", TTypedCheck::tcAccepted, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const TTypedCheck check = CheckTypedValue(c.list, c.text);
    EXPECT_EQ(check.verdict, c.verdict);
    // Only frame sizes get corrected, so the message is always the Frame Size wording followed by
    // the corrected value.
    if (c.verdict == TTypedCheck::tcCorrected) {
      EXPECT_EQ(check.corrected, c.correctedOrMessage);
      EXPECT_EQ(check.title, "Input Error!");
      EXPECT_EQ(check.message,
                std::string("Frame Size must be a multiple of 2.\nThe correct value:") +
                    c.correctedOrMessage);
    } else {
      EXPECT_EQ(check.message, c.correctedOrMessage);
    }
  }
}

TEST(OutputSettings, TypedKeys) {
  // Number boxes take digits and backspace only; the decimal point is refused here even though a
  // typed audio bit rate may hold one.
  for (char32_t key : {U'0', U'9', U'\b'})
    EXPECT_EQ(NumberKeyVerdict(key), kvAccept);
  for (char32_t key : {U'.', U'a', U' ', U'-'})
    EXPECT_EQ(NumberKeyVerdict(key), kvRefuseWithMessage);
  EXPECT_EQ(FrameSizeKeyVerdict("", U'a'), kvAccept);  // an empty box takes any first key
  // A lowercase 'x' is taken once; a second 'x' or an uppercase 'X' is refused, and backspace
  // always passes.
  EXPECT_EQ(FrameSizeKeyVerdict("640", U'x'), kvAccept);
  EXPECT_EQ(FrameSizeKeyVerdict("640x", U'x'), kvRefuse);
  EXPECT_EQ(FrameSizeKeyVerdict("640x", U'4'), kvAccept);
  EXPECT_EQ(FrameSizeKeyVerdict("640", U'X'), kvRefuse);
  EXPECT_EQ(FrameSizeKeyVerdict("640", U'\b'), kvAccept);
}

TEST(OutputSettings, ListsFollowTheProfileAndTheStoredChoices) {
  // Negative indexes mean a typed value, read from the matching para key when there is one. In
  // format 7, iAudioEncoder=1 overrides the profile's 9.
  const TIniDocument settings = TIniDocument::Parse(
      "[formatInfo7]\niVideoSize=-1\nparaVideoSize=400x300\niVideoBitRate=-3\n"
      "iFrameRate=-1\nparaFrameRate=29.97\niSampleRate=-1\niVolume=7\nparaZoom=center\n"
      "iAudioEncoder=1\n"
      "[formatInfo500]\niAudioBitRate=-1\nparaZoom=PAN\n");
  TOutputChoices choices = LoadOutputChoices(kFormats, settings, 7);
  EXPECT_TRUE(choices.videoEnabled);
  EXPECT_TRUE(choices.audioEnabled);
  EXPECT_EQ(choices.lists[plVideoSize].choice, (TListChoice{-1, "400x300"}));
  // No paraVideoBitRate is stored, so the typed text comes from the default.
  EXPECT_EQ(choices.lists[plVideoBitRate].choice, (TListChoice{-1, "800"}));  // the default
  EXPECT_TRUE(choices.lists[plVideoBitRate].enabled);  // an empty bit-rate list takes typing
  // 29.97 is item 1 of the profile's frame rates.
  EXPECT_EQ(choices.lists[plFrameRate].choice, (TListChoice{1, "29.97"}));  // no box: the item
  EXPECT_EQ(choices.lists[plSampleRate].choice, (TListChoice{-1, "44100"}));
  EXPECT_EQ(choices.lists[plVolume].choice, TListChoice{});  // beyond the list: nothing
  EXPECT_EQ(choices.lists[plAudioEncoder].choice, (TListChoice{1, "GSM"}));
  // No iChannel is stored, so the first item is chosen.
  EXPECT_EQ(choices.lists[plChannel].choice, (TListChoice{0, "stereo 2 channels"}));
  EXPECT_EQ(choices.zoom, -1);  // "center" has no item

  // The stored choices are replaced by the profile's own i* indexes: iVideoSize=1 gives 640x480,
  // iVolume=1 gives 100%, and iAudioEncoder=9 lies past the two encoders, so that choice is
  // emptied. Zoom goes back to 0.
  ApplyProfileDefaults(choices);
  EXPECT_EQ(choices.lists[plVideoSize].choice, (TListChoice{1, "640x480"}));
  EXPECT_EQ(choices.lists[plAudioEncoder].choice, TListChoice{});  // a default beyond the list
  EXPECT_EQ(choices.lists[plVolume].choice, (TListChoice{1, "100%"}));
  EXPECT_EQ(choices.zoom, 0);

  // Audio only, with an empty audio bit-rate list: the video group and that list are off.
  const TOutputChoices audio = LoadOutputChoices(kFormats, settings, 500);
  EXPECT_FALSE(audio.videoEnabled);
  for (TProfileList list : {plVideoSize, plVideoBitRate, plFrameRate, plVideoEncoder})
    EXPECT_FALSE(audio.lists[list].enabled) << list;
  EXPECT_TRUE(audio.lists[plSampleRate].enabled);
  EXPECT_FALSE(audio.lists[plAudioBitRate].enabled);
  // The list is off, but the stored -1 index still yields a typed default.
  EXPECT_EQ(audio.lists[plAudioBitRate].choice, (TListChoice{-1, "96"}));
  // paraZoom=PAN from the format 500 section maps to zoom item 2.
  EXPECT_EQ(audio.zoom, 2);

  // A "null" audio encoder list turns the whole audio group off.
  const TOutputChoices silent = LoadOutputChoices(kFormats, settings, 501);
  EXPECT_FALSE(silent.audioEnabled);
  for (TProfileList list : {plSampleRate, plAudioBitRate, plAudioEncoder, plChannel, plVolume})
    EXPECT_FALSE(silent.lists[list].enabled) << list;
  EXPECT_TRUE(silent.lists[plVideoSize].enabled);
}

// The final argument of SaveOutputChoices is the zoom item: 1 is stored as "lbox" and 0 as "full".
TEST(OutputSettings, OkStoresTheChoicesInItsOrderAndTheyLoadAgain) {
  fixture::TTempDir folder;
  const TIniFile settings(folder.File("settings.ini"));
  settings.WriteString("formatInfo7", "paraVideoEncoder", "kept");
  TListChoices lists;
  lists[plVideoSize] = {-1, "400x300"};  // typed
  lists[plVideoBitRate] = {-1, "1200"};
  lists[plFrameRate] = {0, "25"};
  lists[plVideoEncoder] = {-1, ""};  // no item: the stored encoder stays
  lists[plSampleRate] = {1, "22050"};
  lists[plAudioBitRate] = {-1, "96.5"};
  lists[plAudioEncoder] = {1, "GSM"};
  lists[plChannel] = {0, "stereo 2 channels"};
  lists[plVolume] = {2, "110%"};  // no value on the volume scale: nothing
  // ASSERT stops the test here, because every later check reads what this call wrote.
  ASSERT_TRUE(SaveOutputChoices(settings, kFormats, 7, "Seven", lists, 1));

  const TIniDocument stored = settings.Read();
  // The order is checked: a key already in the section stays first, then Description, the i*
  // indexes (the encoder before the frame rate), then the para values. With GSM the stored sample
  // rate is 8000 and the channel count 1, whatever was picked.
  const TKeyValues expected = {
      {"paraVideoEncoder", "kept"},
      {"Description", "Seven"},
      {"iVideoSize", "-1"},
      {"iVideoBitRate", "-1"},
      {"iVideoEncoder", "-1"},
      {"iFrameRate", "0"},
      {"iSampleRate", "1"},
      {"iAudioBitRate", "-1"},
      {"iChannel", "0"},
      {"iVolume", "2"},
      {"iAudioEncoder", "1"},
      {"paraVideoSize", "400x300"},
      {"paraVideoBitRate", "1200"},
      {"paraFrameRate", "25"},
      {"paraZoom", "lbox"},
      {"paraSampleRate", "8000"},
      {"paraAudioBitRate", "96.5"},
      {"paraChannel", "1"},
      {"paraAudioEncoder", "libgsm"},
  };
  EXPECT_EQ(stored.SectionValues("formatInfo7"), expected);
  // Saving also records the format's name and code in the settings section.
  EXPECT_EQ(stored.Value(kSettingsSection, kFormatNameKey), "Seven");
  EXPECT_EQ(stored.Value(kSettingsSection, kFormatCodeKey), "7");

  const TOutputChoices again = LoadOutputChoices(kFormats, stored, 7);
  EXPECT_EQ(again.lists[plVideoSize].choice, lists[plVideoSize]);
  EXPECT_EQ(again.lists[plAudioBitRate].choice, lists[plAudioBitRate]);
  // Zoom item 1 was stored as "lbox" and loads back as 1.
  EXPECT_EQ(again.zoom, 1);

  // H.264 copies the profile's tuning values that pass their tests; 100% is 256.
  lists[plVideoEncoder] = {1, "H264"};
  lists[plVolume] = {1, "100%"};
  lists[plAudioEncoder] = {0, "AAC"};
  ASSERT_TRUE(SaveOutputChoices(settings, kFormats, 7, "Seven", lists, 0));
  const TIniFile& file = settings;
  // The encoder item is stored under its library name: H264 as libx264, AAC as libfaac.
  EXPECT_EQ(file.ReadString("formatInfo7", "paraVideoEncoder", ""), "libx264");
  EXPECT_EQ(file.ReadString("formatInfo7", "paraBitExact", ""), "true");
  EXPECT_EQ(file.ReadString("formatInfo7", "paraGop", ""), "12");
  // The profile's paraLevel=0 is not copied, so the read falls back to its default.
  EXPECT_EQ(file.ReadString("formatInfo7", "paraLevel", "none"), "none");
  EXPECT_EQ(file.ReadString("formatInfo7", "paraVolume", ""), "256");
  EXPECT_EQ(file.ReadString("formatInfo7", "paraAudioEncoder", ""), "libfaac");
  // With AAC, the picked 22050 and stereo's 2 channels are stored unchanged.
  EXPECT_EQ(file.ReadString("formatInfo7", "paraSampleRate", ""), "22050");
  EXPECT_EQ(file.ReadString("formatInfo7", "paraChannel", ""), "2");
  EXPECT_EQ(file.ReadString("formatInfo7", "paraZoom", ""), "full");
}

}  // namespace
}  // namespace qiro
