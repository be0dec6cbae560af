#pragma once

// The playback engine: opening, reading, decoding, synchronisation and output of one file.

#include <cstdint>
#include <string>

#include "player/playback_state.h"

namespace qiro::player {

// Opens `fileName` and starts playing it (paused: shows the first pictures, then pauses).
// False with the reason in player.lastError.
bool StreamOpen(TPlayerShared& player, const std::string& fileName, bool paused);
// Toggles pause. The caller holds playerLock.
void StreamPause(TPlaybackState& state);
// Asks the read thread to seek; ignored while a seek is pending. Returns whether a seek was
// asked.
bool StreamSeek(TPlaybackState& state, std::int64_t target, std::int64_t relative, int flags);
// Waits (serving main-thread calls) until the asked seek is done and, with video, a picture
// after it is decoded.
void WaitForSeek(TPlayerShared& player, bool hasVideo);
// Ends the playback and shuts SDL down. The caller holds playerLock.
void DoExit(TPlayerShared& player);

int StreamComponentOpen(TPlaybackState& state, int index);
void StreamComponentClose(TPlaybackState& state, int index);

void ReadThread(TPlaybackState& state);
void RefreshThread(TPlaybackState& state);
void VideoThread(TPlaybackState& state);
void SubtitleThread(TPlaybackState& state);

// Clocks in seconds.
double AudioClock(TPlaybackState& state);
double VideoClock(TPlaybackState& state);
double ExternalClock(TPlaybackState& state);
double MasterClock(TPlaybackState& state);
// The display time of a picture with this pts; the caller holds pictqMutex.
double ComputeTargetTime(TPlaybackState& state, double pts);

// Shows the pictures whose time has come (forced: on the refresh timer; else a redraw).
void VideoRefresh(TPlaybackState& state, bool forced);

// Output.
int BindSDLToWindow(TPlayerShared& player, unsigned long window);
int VideoOpen(TPlaybackState& state, bool forced);
void AllocPicture(TPlaybackState& state);
void VideoDisplay(TPlaybackState& state);
// Fills the whole surface black: the letterbox bars of a window the window system lost.
void ClearSurface(TPlaybackState& state);
void FreePictures(TPlaybackState& state);
void AudioCallback(void* opaque, Uint8* stream, int length);
// Decodes the next samples into state.audioBuf; their size in bytes, or -1 for none.
int AudioDecodeFrame(TPlaybackState& state);
// The size the samples should have so that the sound follows the master clock.
int SynchronizeAudio(TPlaybackState& state, std::uint8_t* samples, int size, int capacity);
void RunHook(TPlaybackState& state, const AVFrame* frame, int slot, double pts);
void BlendSubtitles(TPlaybackState& state, TVideoPicture& picture);
void FreeSubpicture(TSubPicture& subpicture);

struct TDisplayRect {
  int x = 0, y = 0, w = 0, h = 0;
};
// Where a picture of this size and sample aspect goes on the surface.
TDisplayRect DisplayRectangle(float aspectRatio, int pictureWidth, int pictureHeight,
                              AVRational sampleAspect, int surfaceWidth, int surfaceHeight);

}  // namespace qiro::player
