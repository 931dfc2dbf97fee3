# Turns the page scripts into a C++ source at build time: every bridge/scripts/*.js file under its
# own name, and bridge/scripts/api/*.js joined in file-name order as "api.js".
# Usage: cmake -DSCRIPT_DIR=... -DOUTPUT=... -P embed_scripts.cmake

file(GLOB scripts RELATIVE "${SCRIPT_DIR}" "${SCRIPT_DIR}/*.js")
file(GLOB api_parts "${SCRIPT_DIR}/api/*.js")
list(SORT scripts)
list(SORT api_parts)

function(hex_array content_hex out_var)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${content_hex}")
  set(${out_var} "${body}" PARENT_SCOPE)
endfunction()

set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS scripts)
  file(READ "${SCRIPT_DIR}/${name}" hex HEX)
  hex_array("${hex}" body)
  string(LENGTH "${hex}" hex_length)
  math(EXPR length "${hex_length} / 2")
  string(APPEND arrays "const char k${index}[] = {${body}'\\0'};\n")
  string(APPEND entries "    {\"${name}\", {k${index}, ${length}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

if(api_parts)
  set(api_hex "")
  foreach(part IN LISTS api_parts)
    file(READ "${part}" hex HEX)
    string(APPEND api_hex "${hex}")
  endforeach()
  hex_array("${api_hex}" body)
  string(LENGTH "${api_hex}" hex_length)
  math(EXPR length "${hex_length} / 2")
  string(APPEND arrays "const char k${index}[] = {${body}'\\0'};\n")
  string(APPEND entries "    {\"api.js\", {k${index}, ${length}}},\n")
endif()

file(WRITE "${OUTPUT}.tmp" "// Generated from bridge/scripts at build time. Do not edit.
#include \"bridge/embedded_scripts.h\"

#include <utility>

namespace velora {
namespace {
${arrays}
const std::pair<std::string_view, std::string_view> kScripts[] = {
${entries}    {\"\", {}},
};
}  // namespace

std::string_view embedded_script(std::string_view name) {
    for (const auto& [key, text] : kScripts) {
        if (key == name) return text;
    }
    return {};
}

}  // namespace velora
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
