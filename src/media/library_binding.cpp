/*
 * Generates, from the entry-point lists, a bind and an unbind function per library and dispatches
 * to them by library id. Binding looks each name up with dlsym in list order and throws TBindError
 * at the first missing one, leaving the earlier pointers set; the loader then calls UnbindLibrary
 * to clear them.
 */
#include "media/library_binding.h"

#include <dlfcn.h>

#include "media/entry_points.h"
#include "media/loader.h"

namespace qiro {

void* LookUpSymbol(const std::string& fileName, void* handle, const char* symbol, bool optional,
                   const char* kind) {
  dlerror();  // clear a stale error so the text below belongs to this lookup
  void* address = dlsym(handle, symbol);
  // Only an optional symbol may come back null without an error; every list entry is bound as
  // required.
  if (address == nullptr && !optional) {
    const char* reason = dlerror();
    throw TBindError(std::string("Load ") + kind + " " + symbol + "@" + fileName +
                     " error: " + (reason != nullptr ? reason : "symbol is null"));
  }
  return address;
}

namespace {

// #symbol turns the name into the string dlsym searches for, and lib::symbol is the slot that
// receives the address.
#define QIRO_BIND_ENTRY(symbol) ResolveEntry(fileName, handle, #symbol, false, lib::symbol);
#define QIRO_CLEAR_ENTRY(symbol) lib::symbol = nullptr;
#define QIRO_DEFINE_BINDING(Name, ENTRIES)                     \
  void Bind##Name(const std::string& fileName, void* handle) { \
    ENTRIES(QIRO_BIND_ENTRY)                                   \
  }                                                            \
  void Unbind##Name() {                                        \
    ENTRIES(QIRO_CLEAR_ENTRY)                                  \
  }

QIRO_DEFINE_BINDING(AVCodec, QIRO_AVCODEC_ENTRIES)
QIRO_DEFINE_BINDING(AVDevice, QIRO_AVDEVICE_ENTRIES)
QIRO_DEFINE_BINDING(AVFilter, QIRO_AVFILTER_ENTRIES)
QIRO_DEFINE_BINDING(AVFormat, QIRO_AVFORMAT_ENTRIES)
QIRO_DEFINE_BINDING(AVUtil, QIRO_AVUTIL_ENTRIES)
QIRO_DEFINE_BINDING(SwScale, QIRO_SWSCALE_ENTRIES)
QIRO_DEFINE_BINDING(SwResample, QIRO_SWRESAMPLE_ENTRIES)
QIRO_DEFINE_BINDING(SDL, QIRO_SDL_ENTRIES)

#undef QIRO_DEFINE_BINDING
#undef QIRO_CLEAR_ENTRY
#undef QIRO_BIND_ENTRY

struct TBinding {
  void (*bind)(const std::string&, void*);
  void (*unbind)();
};

// Indexed by TLibraryId.
constexpr TBinding kBindings[kLibraryCount] = {
    {BindAVCodec, UnbindAVCodec},       {BindAVDevice, UnbindAVDevice},
    {BindAVFilter, UnbindAVFilter},     {BindAVFormat, UnbindAVFormat},
    {BindAVUtil, UnbindAVUtil},         {BindSwScale, UnbindSwScale},
    {BindSwResample, UnbindSwResample}, {BindSDL, UnbindSDL},
};

}  // namespace

// id must lie in 0..kLibraryCount-1, since it indexes kBindings directly.
void BindLibrary(int id, const std::string& fileName, void* handle) {
  kBindings[id].bind(fileName, handle);
}

void UnbindLibrary(int id) {
  kBindings[id].unbind();
}

}  // namespace qiro
