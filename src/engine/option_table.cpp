/*
 * Dispatches an option name to its handler in the engine's vocabulary, looked up in a hash map
 * built once from the three topic tables. Names outside the vocabulary go to the library's generic
 * options through OptDefault.
 */
#include "engine/option_table.h"

#include <cassert>
#include <unordered_map>

#include "engine/custom_ffmpeg.h"
#include "media/logger.h"

namespace qiro {
namespace {

using TOptionMap = std::unordered_map<std::string_view, TOptionHandler>;

TOptionMap BuildOptionMap() {
  TOptionMap map;
  for (auto part : {GeneralOptions(), VideoOptions(), StreamOptions()}) {
    for (const TOptionEntry& entry : part) {
      [[maybe_unused]] const bool added = map.emplace(entry.name, entry.handler).second;
      assert(added && "each option name appears once");
    }
  }
  return map;
}

}  // namespace

TOptionHandler FindOptionHandler(std::string_view name) {
  // Built once, on the first call; later calls only look up.
  static const TOptionMap kMap = BuildOptionMap();
  const auto found = kMap.find(name);
  return found != kMap.end() ? found->second : nullptr;
}

void TCustomFFmpeg::SetOption(const std::string& name, const std::string& value) {
  // A single leading '-' is dropped, so "-vcodec" and "vcodec" reach the same handler, and the
  // handler receives the stripped key.
  const std::string key = !name.empty() && name[0] == '-' ? name.substr(1) : name;
  if (TOptionHandler handler = FindOptionHandler(key))
    handler(*this, key, value);
  else
    OptDefault(key, value);  // a refused library option is reported by the library log only
}

}  // namespace qiro
