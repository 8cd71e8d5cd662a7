# Each layer's sources see only the headers of what the layer may use.  A
# layer's include root is a folder in the build tree that holds links to
# just those folders and headers, at the paths the include lines name
# ("store/profile_store.h", "lib/frame/errors.h"); the public headers of
# include/ sit at its top ("pelko.h").  An include of anything else fails
# to compile.  Tests, benchmarks and fuzzers see the whole tree instead.

# pelko_layer(TARGET PATH...): the include root of TARGET, holding each
# PATH below the project root (a folder or a header).
function(pelko_layer target)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${root})
  foreach(path ${ARGN})
    # A header inside a folder the root links already is there: a link
    # made through the folder's link would land in the source tree.
    set(covered FALSE)
    foreach(other ${ARGN})
      string(FIND "${path}" "${other}/" at)
      if(at EQUAL 0)
        set(covered TRUE)
      endif()
    endforeach()
    if(covered)
      continue()
    endif()
    string(REGEX REPLACE "^include/" "" place ${path})
    get_filename_component(parent ${root}/${place} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${root}/${place} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
endfunction()

# pelko_layer_check(NAME TARGET ALLOWED FORBIDDEN): a test that compiles,
# with TARGET's include root, a file including the header ALLOWED and then
# the header FORBIDDEN, and passes only when FORBIDDEN is the header not
# found.
function(pelko_layer_check name target allowed forbidden)
  set(probe ${PROJECT_BINARY_DIR}/layer_checks/${name}.cpp)
  file(WRITE ${probe} "#include \"${allowed}\"\n#include \"${forbidden}\"\n")
  add_test(NAME layers.${name}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
            "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>" ${probe}
    COMMAND_EXPAND_LISTS)
  string(REPLACE "." "\\." pattern ${forbidden})
  set_tests_properties(layers.${name} PROPERTIES LABELS layers
    PASS_REGULAR_EXPRESSION "${pattern}'?:? (No such file|file not found)")
endfunction()
