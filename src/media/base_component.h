#pragma once

namespace qiro {

// Common base of the media components (the log sink, the conversion component, the probe and
// the player); it carries no state of its own.
class TFFBaseComponent {
 public:
  TFFBaseComponent() = default;
  TFFBaseComponent(const TFFBaseComponent&) = delete;
  TFFBaseComponent& operator=(const TFFBaseComponent&) = delete;
  virtual ~TFFBaseComponent() = default;
};

}  // namespace qiro
