# velkaris_add_unity_check(<target>) adds the test unity.<target>: every source
# file of the target compiled as ONE translation unit, syntax only.
#
# Unity batches move whenever a file is added or removed, so two files that
# define the same name (anonymous namespaces included) may compile today only
# because they sit in different batches, and break the build after an unrelated
# change. Compiled together, they fail here at once, whatever the batch size and
# also with VELKARIS_UNITY_BUILD=OFF. -fsyntax-only skips code generation, which
# is most of a compile's time. Two functions of one name whose parameters
# differ still compile (they overload), so the rule holds for them by review.
function(velkaris_add_unity_check target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  list(REMOVE_DUPLICATES sources)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources source_count)
  if(source_count LESS 2)
    return()  # one file cannot collide with another
  endif()

  # The files in the order CMake batches them; a file's own definitions (like
  # tests/support/test_data.cpp's) hold around its #include only.
  set(unit "// Generated: every file of ${target}, in the order CMake batches them.\n")
  foreach(source ${sources})
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir})
    get_source_file_property(defines ${source} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
    set(undefines "")
    if(defines)
      foreach(define ${defines})
        string(REGEX MATCH "^[A-Za-z_][A-Za-z0-9_]*" name "${define}")
        string(REGEX REPLACE "^${name}=?" "" value "${define}")
        string(APPEND unit "#define ${name} ${value}\n")
        string(APPEND undefines "#undef ${name}\n")
      endforeach()
    endif()
    string(APPEND unit "#include \"${source}\"\n${undefines}")
  endforeach()
  set(unit_file ${CMAKE_BINARY_DIR}/unity_check/${target}.cpp)
  file(GENERATE OUTPUT ${unit_file} CONTENT "${unit}")

  # The target's own flags: the build type's, its language standard and the
  # include directories, definitions and options it gets, its dependencies'
  # included.
  string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
  separate_arguments(flags NATIVE_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${build_type}}")
  get_target_property(standard ${target} CXX_STANDARD)
  # The compiler's own directories stay out of -I, as CMake leaves them out: given
  # again, they would change the order of the system headers' #include_next.
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" implicit "${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES}")
  string(REPLACE ";" "|" implicit "${implicit}")
  set(property "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
  set(property "$<REMOVE_DUPLICATES:$<FILTER:${property},EXCLUDE,^(${implicit})$>>")
  set(includes "$<$<BOOL:${property}>:-I$<JOIN:${property},;-I>>")
  # Dependencies' conditional definitions may leave empty entries.
  set(property "$<FILTER:$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>,INCLUDE,.>")
  set(definitions "$<$<BOOL:${property}>:-D$<JOIN:${property},;-D>>")
  add_test(NAME unity.${target}
    COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${CMAKE_CXX${standard}_STANDARD_COMPILE_OPTION}
      "${includes}" "${definitions}" "$<TARGET_PROPERTY:${target},COMPILE_OPTIONS>"
      -fsyntax-only ${unit_file}
    COMMAND_EXPAND_LISTS)
endfunction()
