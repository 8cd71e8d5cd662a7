# What `cmake --install` puts under the prefix: the three shared libraries,
# the public headers, the tool, a CMake package (pelko::pelko for the
# exports, pelko::store for the store's C and C++ API), pelko.pc and
# pelko-store.pc, the man pages, the bash completion and the examples.
include(CMakePackageConfigHelpers)

add_library(pelko::pelko ALIAS pelko)
add_library(pelko::platform ALIAS pelko_platform)
add_library(pelko::store ALIAS pelko_store)
set_target_properties(pelko_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(pelko_store PROPERTIES EXPORT_NAME store)
# pelko.hpp needs C++17: a consumer's C++ sources are compiled with it (or
# a later standard they ask for) rather than failing inside the header.
target_compile_features(pelko_store INTERFACE cxx_std_17)

# Installed programs find the libraries beside or above them, wherever the
# prefix is moved; libpelko finds libpelko-platform in its own folder.
file(RELATIVE_PATH pelko_bin_to_lib
  "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
set_target_properties(pelko pelko_platform pelko_store PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS pelko pelko_platform pelko_store EXPORT pelkoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES
  ${PROJECT_SOURCE_DIR}/include/pelko.h
  ${PROJECT_SOURCE_DIR}/include/pelko_host.h
  ${PROJECT_SOURCE_DIR}/include/pelko_window.h
  ${PROJECT_SOURCE_DIR}/include/pelko_store.h
  ${PROJECT_SOURCE_DIR}/include/pelko.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(PELKO_BUILD_TOOL)
  set_target_properties(pelko_tool PROPERTIES INSTALL_RPATH "$ORIGIN/${pelko_bin_to_lib}")
  install(TARGETS pelko_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/tools/pelko/pelko.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pelko)
  # zsh searches vendor-completions for /usr (Debian) and site-functions
  # under other prefixes; fish searches vendor_completions.d under each.
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(pelko_zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  else()
    set(pelko_zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/tools/pelko/pelko.zsh DESTINATION ${pelko_zsh_dir} RENAME _pelko)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/pelko/pelko.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
  install(FILES ${PROJECT_BINARY_DIR}/man/pelko.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_BINARY_DIR}/man/pelko.3 ${PROJECT_BINARY_DIR}/man/pelko_store.3
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The man pages carry the version.
foreach(page pelko.1 pelko.3 pelko_store.3)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
endforeach()

# A page under each function's name, as libraries have (man INIGETSTR,
# man pelko_get): a link to the page that describes it.  The names are
# those the headers declare.
file(REMOVE_RECURSE ${PROJECT_BINARY_DIR}/man/links)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man/links)
foreach(header_page "pelko.h;PELKO_API;pelko.3" "pelko_store.h;PELKO_STORE_API;pelko_store.3")
  list(GET header_page 0 header)
  list(GET header_page 1 marker)
  list(GET header_page 2 page)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/${header})
  file(STRINGS ${PROJECT_SOURCE_DIR}/include/${header} declarations REGEX "^${marker} ")
  foreach(declaration ${declarations})
    string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)\\(" name "${declaration}")
    file(CREATE_LINK ${page} ${PROJECT_BINARY_DIR}/man/links/${CMAKE_MATCH_1}.3 SYMBOLIC)
  endforeach()
endforeach()
install(DIRECTORY ${PROJECT_BINARY_DIR}/man/links/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

# The CMake package.
set(pelko_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/pelko)
install(EXPORT pelkoTargets NAMESPACE pelko:: DESTINATION ${pelko_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/pelkoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/pelkoConfig.cmake INSTALL_DESTINATION ${pelko_cmake_dir})
# The soname changes with the major version, so does the promise.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pelkoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pelkoConfig.cmake ${PROJECT_BINARY_DIR}/pelkoConfigVersion.cmake
  DESTINATION ${pelko_cmake_dir})

# pelko.pc (the exports) and pelko-store.pc (the store's API) name the
# prefix given to `cmake --install --prefix`, known only when installing:
# the files are configured now except for the prefix, which is filled in
# at install time.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(PELKO_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(PELKO_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(PELKO_PC_PREFIX "@PELKO_PC_PREFIX@")
foreach(pc pelko pelko-store)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc.in @ONLY)
  install(CODE "
    set(PELKO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    configure_file(\"${PROJECT_BINARY_DIR}/${pc}.pc.in\" \"${PROJECT_BINARY_DIR}/${pc}.pc\" @ONLY)
  ")
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
