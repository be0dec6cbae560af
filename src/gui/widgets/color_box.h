#pragma once

#include <QComboBox>
#include <cstdint>

namespace qiro {

// A drop-down list of colours with a swatch before each name: the sixteen standard colours
// (black, maroon, green, olive, navy, purple, teal, gray, silver, red, lime, yellow, blue,
// fuchsia, aqua, white), four extended ones, then the desktop's system colours. Values are
// 0x00BBGGRR, system colours 0xFF0000nn.
class TColorBox : public QComboBox {
 public:
  static constexpr int kBlueIndex = 12;
  static constexpr int kGreenIndex = 2;

  explicit TColorBox(QWidget* parent = nullptr);

  std::uint32_t Color() const;
  // Selects the colour; one that is not listed is added as "Custom" first.
  void SetColor(std::uint32_t color);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void PaintSwatches();
};

}  // namespace qiro
