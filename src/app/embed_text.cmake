# Writes a C++ source that returns the bytes of INPUT from the function FUNCTION:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DFUNCTION=Name -P embed_text.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# Sixteen bytes a line (the regular expressions of CMake have no counted repetition).
string(REPEAT "'[^']*'," 16 line)
string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
"// Generated from ${INPUT}; edit that file instead.
#include <string_view>

namespace qiro {
namespace {
constexpr char kText[] = {
    ${bytes}'\\0'};
}  // namespace

std::string_view ${FUNCTION}() {
  return std::string_view(kText, ${byteCount});
}

}  // namespace qiro
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
