# cmake -DINPUT=file -DOUTPUT=header -P embed.cmake: the file's bytes as a
# C++ array `kEmbedded` in a header.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Made from ${INPUT}; do not edit.\n#pragma once\nstatic const unsigned char kEmbedded[] = {${bytes}};\n")
