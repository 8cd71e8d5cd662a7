# cmake -DNM=... -DOBJECT=... -DIN=pelko.def -DOUT=... -P stdcall-def.cmake
#
# On 32-bit Windows an export compiled __stdcall is named NAME@N (N bytes
# of arguments).  This writes the module definition with each export's
# decorated name, so that the linker (with --kill-at) exports it
# undecorated at its ordinal while the import library keeps NAME@N, which
# callers compiled with pelko.h ask for.
execute_process(COMMAND ${NM} -g --defined-only ${OBJECT} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS ${IN} lines)
set(out "")
foreach(line IN LISTS lines)
  if(line MATCHES "^  ([A-Za-z0-9_]+) @([0-9]+)( PRIVATE)?$")
    set(name ${CMAKE_MATCH_1})
    set(ordinal ${CMAKE_MATCH_2})
    set(private "${CMAKE_MATCH_3}")
    if(NOT symbols MATCHES " _${name}@([0-9]+)\n")
      message(FATAL_ERROR "${OBJECT} defines no __stdcall ${name}")
    endif()
    set(line "  ${name}@${CMAKE_MATCH_1} @${ordinal}${private}")
  endif()
  string(APPEND out "${line}\n")
endforeach()
file(WRITE ${OUT}.new "${out}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
