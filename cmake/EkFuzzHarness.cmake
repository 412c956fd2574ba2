# ek_fuzz_harness_libs(<harness source> <out var>): the libraries a harness names
# in its line "// Links: ek_streams ..."; every library when it names none.
function(ek_fuzz_harness_libs src out)
  file(STRINGS ${src} links REGEX "^// Links: ")
  if(links)
    string(REGEX REPLACE "^// Links: " "" links "${links}")
    separate_arguments(libs UNIX_COMMAND "${links}")
  else()
    get_property(libs GLOBAL PROPERTY EK_LIBRARIES)
  endif()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# ek_fuzz_harness_extras(<target> <stem>): what a harness needs beyond its
# libraries, for the libFuzzer build and the replay alike.
function(ek_fuzz_harness_extras target stem)
  if(stem STREQUAL "setup_wizard_fuzz")
    # The wizard's harness paints with the program's own skin.
    add_dependencies(${target} ek_builtin_skin)
    target_compile_definitions(${target} PRIVATE EK_SKIN_FILE="${EK_BUILTIN_SKIN}")
  endif()
endfunction()
