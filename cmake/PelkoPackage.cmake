# Debian packages of the install components (see PelkoInstall.cmake), made
# by `cpack --preset deb` from a build configured by the deb preset (prefix
# /usr, no rpath; the libraries are in the loader's own folder):
#   libpelko0      the three shared libraries under their sonames
#   pelko          the tool, pelko(1) and the bash, zsh and fish completions
#   libpelko-dev   headers, .so links, CMake package, pkg-config files,
#                  section 3 pages, README and examples
#   python3-pelko  the Python package, in /usr/lib/python3/dist-packages
# `apt install ./pelko_*.deb ./libpelko0_*.deb ...` installs them.
string(REGEX REPLACE "^3\\." "" PELKO_PYTHON_VERSION_MINOR "${PELKO_PYTHON_VERSION}")
set(pelko_deb_packages libraries=libpelko0 tool=pelko development=libpelko-dev python=python3-pelko)

# Every package carries its copyright file and changelog, as Debian asks.
# (changelog.gz: these are native packages, made from the source tree).
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb/changelog ${PROJECT_BINARY_DIR}/deb/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/deb/changelog COMMAND_ERROR_IS_FATAL ANY)
foreach(pair ${pelko_deb_packages})
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${upper}_FILE_NAME DEB-DEFAULT)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/deb/copyright ${PROJECT_BINARY_DIR}/deb/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL libraries tool development python)
set(CPACK_PACKAGE_NAME pelko)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "PELKO authors <pelko@pelko.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "INI files edited in place, every byte kept")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# Dependencies on the system's libraries from dpkg-shlibdeps; on our own
# by hand, each package on the same version of the libraries.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/store ${PROJECT_BINARY_DIR}/lib
  ${PROJECT_BINARY_DIR}/platform)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
# The loader's cache is renewed by dpkg's trigger.
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/deb/triggers)
set(pelko_deb_libraries "libpelko0 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS ${pelko_deb_libraries})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS ${pelko_deb_libraries})
# The extension modules fit only the Python they were built for.
math(EXPR pelko_python_next "${PELKO_PYTHON_VERSION_MINOR} + 1")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "${pelko_deb_libraries}, python3 (>= ${PELKO_PYTHON_VERSION}), python3 (<< 3.${pelko_python_next})")
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_COMPONENT_LIBRARIES_DESCRIPTION "INI files edited in place: the shared libraries
 libpelko (the 21 exported INI functions), libpelko-platform (their host
 run time and window layer) and libpelko-store (the store and its C API).")
set(CPACK_COMPONENT_TOOL_DESCRIPTION "INI files edited in place: the pelko command-line tool
 Reads and writes INI files from the shell, every byte a write does not
 change kept; with its man page and bash, zsh and fish completions.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "INI files edited in place: development files
 Headers, CMake package, pkg-config files and manual pages of the
 libraries, with example consumers.")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "INI files edited in place: the Python package
 The pelko package: IniFile in configparser's manner on the same store,
 and the 21 exports with a Python run time.")
include(CPack)
