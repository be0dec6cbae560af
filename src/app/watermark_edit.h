#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <string>

#include "app/watermark.h"
#include "media/bitmap24.h"

namespace qiro {

// The rules of the watermark editor that need no window: captions, rounding, placement, the
// stored form of an item, and what the preview draws over the frames.

// "Water Mark  " and the source path; a path of 56 characters or more is cut to its first 50,
// "..", its extension and two blanks.
std::string WaterMarkCaption(const std::string& path);

// Layer coordinates to frame pixels: to nearest, halves to even.
int RoundToPixel(double value);

// A rectangle of `size` centred on `centre`.
QRectF CenteredRect(QPointF centre, QSizeF size);

// Whether a position slider of range [minimum, maximum] may move an edge now at `edge`: only
// while the rounded edge lies in that range, so an item dragged off the picture stays where
// the user put it.
bool SliderMovesEdge(double edge, int minimum, int maximum);

// The row to select after row `deleted` was deleted and `remaining` rows are left: the row
// above, or the new first row; -1 when none is left.
int RowAfterDelete(int deleted, int remaining);

// The item as the file stores it, from an editor row: its entry (kind, font, colours, picture
// file and time window), the row's text, and its layer's rectangle and opacity.
TWmRec StoredItem(const TWmRec& entry, const std::string& rowText, const QRectF& layer,
                  int opacity);

// The effect values at which the preview leaves the frames alone.
bool EffectsNeutral(int brightness, int contrast, int saturation, int exposure);

// The preview's effects: colour adjustment, then exposure, both whenever any value is off
// neutral (the preview does not skip the neutral one as the conversion does).
void ApplyPreviewEffects(TBitmap24& frame, int brightness, int contrast, int saturation,
                         int exposure);

// The outline of the part a crop keeps, 2 pixels wide in green, drawn into the frame: corners
// (left, top) and (width - right, height - bottom). Nothing without a crop.
void DrawCropOutline(TBitmap24& frame, int top, int left, int bottom, int right);

}  // namespace qiro
