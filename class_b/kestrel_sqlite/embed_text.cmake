# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<name> -P embed_text.cmake
#
# Writes a source file whose function returns the input file's text, so that the plug-in carries the
# text it was built with and never reads it at run time.
file(READ "${INPUT}" text)
set(delimiter "kestrel_text")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds the closing delimiter of the raw string")
endif()
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}"
    "// Made by embed_text.cmake from ${name}; edit that file instead.\n"
    "const char* ${FUNCTION}() {\n"
    "    return R\"${delimiter}(${text})${delimiter}\";\n"
    "}\n")
