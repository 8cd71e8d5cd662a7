# pelko_module_definition(TARGET DEF OBJECTS): TARGET's exports are those
# that the module definition DEF names, each at its ordinal.  OBJECTS is
# the object library that defines them.
#
# On 32-bit Windows the exports are __stdcall and named NAME@N in the
# objects: the build writes DEF with those names (stdcall-def.cmake) and
# links with --kill-at, so the export table holds the plain names, and
# dlltool -k makes the import library, which keeps NAME@N for callers
# compiled with the headers and imports the plain name.
function(pelko_module_definition target def objects)
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_sources(${target} PRIVATE ${def})
    return()
  endif()
  get_filename_component(name ${def} NAME_WE)
  set(decorated ${CMAKE_CURRENT_BINARY_DIR}/${name}-stdcall.def)
  add_custom_command(OUTPUT ${decorated}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DOBJECT=$<TARGET_OBJECTS:${objects}>"
            -DIN=${def} -DOUT=${decorated} -P ${PROJECT_SOURCE_DIR}/cmake/stdcall-def.cmake
    DEPENDS ${objects} $<TARGET_OBJECTS:${objects}> ${def} ${PROJECT_SOURCE_DIR}/cmake/stdcall-def.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${decorated})
  target_link_options(${target} PRIVATE -Wl,--kill-at)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} -k -d ${decorated} -D $<TARGET_FILE_NAME:${target}> -l $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()
