# Writes the pixel programs of this folder into one C++ source as string literals, so that
# they are compiled into the program. Run by the build: cmake -DSHADER_DIR=... -DOUT=... -P
file(GLOB _files "${SHADER_DIR}/*.glsl")
list(SORT _files)
set(_text "// Generated from render/gl/shaders/*.glsl by embed.cmake; do not edit.\n")
string(APPEND _text "#include \"render/gl/gl_shaders.h\"\n\nnamespace kv {\n\n")
string(APPEND _text "const TEmbeddedProgram kEmbeddedPrograms[] = {\n")
set(_count 0)
foreach(_file ${_files})
  get_filename_component(_name ${_file} NAME)
  file(READ ${_file} _body)
  string(APPEND _text "    {\"${_name}\", R\"kvglsl(${_body})kvglsl\"},\n")
  math(EXPR _count "${_count} + 1")
endforeach()
string(APPEND _text "};\nconst int kEmbeddedProgramCount = ${_count};\n\n}  // namespace kv\n")
file(WRITE ${OUT}.tmp "${_text}")
# Only a changed text rebuilds what depends on it.
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
