#pragma once

#include <stdexcept>
#include <string>

namespace qiro {

// Raised while binding a library whose file lacks a required symbol.
class TBindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Looks `symbol` up in the loaded module and stores its address in `slot`. A missing
// symbol that is not optional raises TBindError with the loader's failure text.
void* LookUpSymbol(const std::string& fileName, void* handle, const char* symbol, bool optional,
                   const char* kind);

template <typename Pointer>
void ResolveEntry(const std::string& fileName, void* handle, const char* symbol, bool optional,
                  Pointer& slot) {
  slot = reinterpret_cast<Pointer>(LookUpSymbol(fileName, handle, symbol, optional, "function"));
}

template <typename Pointer>
void ResolveVariable(const std::string& fileName, void* handle, const char* symbol, bool optional,
                     Pointer& slot) {
  slot = reinterpret_cast<Pointer>(LookUpSymbol(fileName, handle, symbol, optional, "variable"));
}

// Binds or clears one library's entry-point table.
void BindLibrary(int id, const std::string& fileName, void* handle);
void UnbindLibrary(int id);

}  // namespace qiro
