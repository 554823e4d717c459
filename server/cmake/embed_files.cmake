# Writes OUTPUT, a C++ file holding every file of FILES (paths under BASE) as bytes, so
# that the server carries the student's exam page in its own binary.
# cmake -DBASE=dir -DFILES="a;b" -DOUTPUT=out.cpp -P embed_files.cmake
set(body "")
set(table "")
set(n 0)
foreach(name IN LISTS FILES)
  file(READ "${BASE}/${name}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND body "const char file${n}[] = {${bytes} 0};\n")
  string(APPEND table "    {\"${name}\", std::string_view(file${n}, ${size})},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Made by server/cmake/embed_files.cmake from web/exam; not edited by hand.
#include \"http/web_files.hpp\"

namespace sorvane::http {

namespace {
${body}
const WebFile kFiles[] = {
${table}};
}  // namespace

std::span<const WebFile> webFiles() { return kFiles; }

}  // namespace sorvane::http
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
