# What `cmake --install` puts under the prefix: the three shared libraries,
# the public headers, the tool, a CMake package (pelko::pelko for the
# exports, pelko::store for the store's C and C++ API), pelko.pc and
# pelko-store.pc, the man pages, the bash completion and the examples.
include(CMakePackageConfigHelpers)

# Man pages are installed as gzip files where packages want them so.
option(PELKO_MAN_GZIP "Install the man pages gzipped" ${PELKO_PACKAGE_DEB})
set(pelko_man_suffix "")
if(PELKO_MAN_GZIP)
  set(pelko_man_suffix .gz)
endif()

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

# Components, one a package (cmake/PelkoPackage.cmake): libraries (the
# shared libraries under their sonames), tool (the tool, its man page and
# completions), development (headers, the unversioned links, the CMake
# and pkg-config files, section 3 pages, README and examples) and python.
install(TARGETS pelko pelko_platform pelko_store EXPORT pelkoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libraries NAMELINK_COMPONENT development)
install(FILES
  ${PROJECT_SOURCE_DIR}/include/pelko.h
  ${PROJECT_SOURCE_DIR}/include/pelko_host.h
  ${PROJECT_SOURCE_DIR}/include/pelko_window.h
  ${PROJECT_SOURCE_DIR}/include/pelko_store.h
  ${PROJECT_SOURCE_DIR}/include/pelko.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

if(PELKO_BUILD_TOOL)
  set_target_properties(pelko_tool PROPERTIES INSTALL_RPATH "$ORIGIN/${pelko_bin_to_lib}")
  install(TARGETS pelko_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/pelko/pelko.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pelko COMPONENT tool)
  # zsh searches vendor-completions for /usr (Debian) and site-functions
  # under other prefixes; fish searches vendor_completions.d under each.
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(pelko_zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  else()
    set(pelko_zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/tools/pelko/pelko.zsh DESTINATION ${pelko_zsh_dir} RENAME _pelko
    COMPONENT tool)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/pelko/pelko.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT tool)
  install(FILES ${PROJECT_BINARY_DIR}/man/pelko.1${pelko_man_suffix} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
endif()
install(FILES ${PROJECT_BINARY_DIR}/man/pelko.3${pelko_man_suffix} ${PROJECT_BINARY_DIR}/man/pelko_store.3${pelko_man_suffix}
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  COMPONENT development)

# The man pages carry the version.
foreach(page pelko.1 pelko.3 pelko_store.3)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  if(PELKO_MAN_GZIP)
    execute_process(COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/man/${page} COMMAND_ERROR_IS_FATAL ANY)
  endif()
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
    file(CREATE_LINK ${page}${pelko_man_suffix} ${PROJECT_BINARY_DIR}/man/links/${CMAKE_MATCH_1}.3${pelko_man_suffix}
      SYMBOLIC)
  endforeach()
endforeach()
install(DIRECTORY ${PROJECT_BINARY_DIR}/man/links/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT development)

# The CMake package.
set(pelko_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/pelko)
install(EXPORT pelkoTargets NAMESPACE pelko:: DESTINATION ${pelko_cmake_dir} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/pelkoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/pelkoConfig.cmake INSTALL_DESTINATION ${pelko_cmake_dir})
# The soname changes with the major version, so does the promise.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pelkoConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pelkoConfig.cmake ${PROJECT_BINARY_DIR}/pelkoConfigVersion.cmake
  DESTINATION ${pelko_cmake_dir} COMPONENT development)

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
  " COMPONENT development)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()
