# Test files compiled in batches: one translation unit includes several test
# files, so GoogleTest, the standard library and the project's headers are
# parsed once per batch rather than once per file. A batch source reads:
#
#   <every #include of its files, outside any namespace>
#   namespace ek_unit_<stem> { namespace {
#   #include "<absolute path of the test file>"
#   } }
#   #undef <each macro the file defines>
#   ...
#
# Each file's own includes then find their headers already included (guarded),
# and its helpers (anonymous namespaces, statics, fixtures, tests) stay private
# to its namespace, so files written as units of their own share a unit
# without clashes. Diagnostics and failure messages name the test file.
#
# Included by cmake/EkLibrary.cmake to plan the batches at configure time, and
# run as a script at build time to write one batch:
#   cmake -DEK_ROOT=<repository> -DOUT=<batch.cpp> -DFILES=<a|b|...> -DGROUP=<group> -P EkTestBatch.cmake
# which rewrites OUT only when its text changes.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# Headers that cannot meet in one unit, below the repository root: a file
# reaching one of them is batched only with files reaching the same ones.
set(EK_TEST_BATCH_APART
    # Both declare EkTest::ParseXml (values from text for different suites).
    tests/common/ek_test_xml.h tests/support/ek_test_xml.h)

set(EK_TEST_BATCH_INCLUDE_REGEX "^[ \t]*#[ \t]*include[ \t]*([<\"][^>\"]+[>\"]|[A-Za-z_][A-Za-z0-9_]*)")
set(EK_TEST_BATCH_CONDITION_REGEX "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|else|endif)([^A-Za-z0-9_].*)?$")
set(EK_TEST_BATCH_DEFINE_REGEX "^[ \t]*#[ \t]*define[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
set(EK_TEST_BATCH_NAMESPACE_REGEX "^namespace ([A-Za-z_][A-Za-z0-9_]*) {")
set(EK_TEST_BATCH_TEST_REGEX "^[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
# An operator or printer of a project type (global namespace), found there by
# GoogleTest's assertions only if it is defined there.
set(EK_TEST_BATCH_GLOBAL_OPERATOR_REGEX "^[^ \t/].*(operator *(==|!=|<<|<)|PrintTo) *\\(.*[^A-Za-z0-9_]Ek[A-Z]")

# The file an include line names, when it is one of the repository's files:
# "x.h" next to the including file or below the root, <dir/x.h> below the root.
function(ek_test_batch_resolve root from included out)
  set(${out} "" PARENT_SCOPE)
  if(NOT included MATCHES "^[<\"](.*)[>\"]$")
    return()
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(included MATCHES "^\"")
    get_filename_component(dir "${from}" DIRECTORY)
    if(EXISTS "${dir}/${name}" AND NOT IS_DIRECTORY "${dir}/${name}")
      get_filename_component(path "${dir}/${name}" ABSOLUTE)
      set(${out} "${path}" PARENT_SCOPE)
      return()
    endif()
  endif()
  if(EXISTS "${root}/${name}" AND NOT IS_DIRECTORY "${root}/${name}")
    get_filename_component(path "${root}/${name}" ABSOLUTE)
    set(${out} "${path}" PARENT_SCOPE)
  endif()
endfunction()

# What an include line brings that must not reach other files:
#   x11        an X11 header: Xlib's macros and type names (None, Status,
#              Region...) must not meet files that never included it;
#   anonymous  a header with an anonymous namespace of its own: its names
#              would meet the other files' names;
#   apart:<h>  one of EK_TEST_BATCH_APART.
function(ek_test_batch_traits root from included out)
  set(${out} "" PARENT_SCOPE)
  if(included MATCHES "^<X11/")
    set(${out} x11 PARENT_SCOPE)
    return()
  endif()
  ek_test_batch_resolve("${root}" "${from}" "${included}" file)
  if(NOT file)
    return()
  endif()
  get_property(known GLOBAL PROPERTY "EK_TEST_BATCH_TRAITS:${file}" SET)
  if(known)
    get_property(result GLOBAL PROPERTY "EK_TEST_BATCH_TRAITS:${file}")
    set(${out} "${result}" PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY "EK_TEST_BATCH_TRAITS:${file}" "")  # cycles end here
  set(result "")
  file(RELATIVE_PATH relative "${root}" "${file}")
  if(relative IN_LIST EK_TEST_BATCH_APART)
    string(MAKE_C_IDENTIFIER "${relative}" id)
    list(APPEND result "apart:${id}")
  endif()
  file(STRINGS "${file}" lines REGEX "${EK_TEST_BATCH_INCLUDE_REGEX}|^namespace {")
  foreach(line IN LISTS lines)
    if(line MATCHES "^namespace {")
      list(APPEND result anonymous)
    elseif(line MATCHES "${EK_TEST_BATCH_INCLUDE_REGEX}")
      ek_test_batch_traits("${root}" "${file}" "${CMAKE_MATCH_1}" inner)
      list(APPEND result ${inner})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  list(SORT result)
  set_property(GLOBAL PROPERTY "EK_TEST_BATCH_TRAITS:${file}" "${result}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The group a test file is batched in (files of one group may share a unit:
# "plain", "x11", or the headers apart it reaches), or "alone" with the reason
# in <reason>:
# - it holds no test: a helper whose definitions other files declare stays
#   outside any namespace;
# - it declares a global (extern char** environ would name another variable);
# - it defines an operator or printer of a project type (see above);
# - a header's anonymous namespace would reach the other files;
# - a macro defined before an include would no longer reach that header,
#   included ahead of the file.
function(ek_test_batch_group root file out reason)
  set(${reason} "" PARENT_SCOPE)
  set(${out} alone PARENT_SCOPE)
  file(STRINGS "${file}" found LIMIT_COUNT 1 REGEX "${EK_TEST_BATCH_TEST_REGEX}")
  if(NOT found)
    set(${reason} "it holds no test" PARENT_SCOPE)
    return()
  endif()
  file(STRINGS "${file}" found LIMIT_COUNT 1 REGEX "^extern [^\"]")
  if(found)
    set(${reason} "it declares a global (extern) of its own" PARENT_SCOPE)
    return()
  endif()
  file(STRINGS "${file}" found LIMIT_COUNT 1 REGEX "${EK_TEST_BATCH_GLOBAL_OPERATOR_REGEX}")
  if(found)
    set(${reason} "it defines an operator or printer of a project type" PARENT_SCOPE)
    return()
  endif()
  file(STRINGS "${file}" lines REGEX "${EK_TEST_BATCH_INCLUDE_REGEX}|${EK_TEST_BATCH_DEFINE_REGEX}")
  set(defined "")
  set(traits "")
  foreach(line IN LISTS lines)
    if(line MATCHES "${EK_TEST_BATCH_DEFINE_REGEX}")
      set(defined ${CMAKE_MATCH_1})
    elseif(defined)
      set(${reason} "it defines ${defined} before an include" PARENT_SCOPE)
      return()
    elseif(line MATCHES "${EK_TEST_BATCH_INCLUDE_REGEX}")
      set(included "${CMAKE_MATCH_1}")
      ek_test_batch_traits("${root}" "${file}" "${included}" inner)
      if("anonymous" IN_LIST inner)
        set(${reason} "${included} has an anonymous namespace" PARENT_SCOPE)
        return()
      endif()
      list(APPEND traits ${inner})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES traits)
  list(SORT traits)
  if(traits)
    string(REPLACE "apart:" "" traits "${traits}")
    string(REPLACE ";" "_" group "${traits}")
    set(${out} "${group}" PARENT_SCOPE)
  else()
    set(${out} plain PARENT_SCOPE)
  endif()
endfunction()

# The text of one batch source.
function(ek_test_batch_text root files out)
  set(seen "")
  set(early "")
  set(late "")
  set(conditional_heads "")
  set(head_spaces "")
  set(body "")
  foreach(file IN LISTS files)
    # Include lines, and the conditions around them when there are any, in
    # the file's order; a file's own macros are undefined after it.
    file(STRINGS "${file}" lines REGEX "${EK_TEST_BATCH_INCLUDE_REGEX}|${EK_TEST_BATCH_CONDITION_REGEX}|${EK_TEST_BATCH_DEFINE_REGEX}|${EK_TEST_BATCH_NAMESPACE_REGEX}")
    set(conditional FALSE)
    set(depth 0)
    set(skeleton "")
    set(macros "")
    set(spaces "")
    foreach(line IN LISTS lines)
      if(line MATCHES "${EK_TEST_BATCH_NAMESPACE_REGEX}")
        list(APPEND spaces ${CMAKE_MATCH_1})
      elseif(line MATCHES "${EK_TEST_BATCH_DEFINE_REGEX}")
        list(APPEND macros ${CMAKE_MATCH_1})
      elseif(line MATCHES "${EK_TEST_BATCH_INCLUDE_REGEX}")
        set(included "${CMAKE_MATCH_1}")
        ek_test_batch_traits("${root}" "${file}" "${included}" traits)
        ek_test_batch_resolve("${root}" "${file}" "${included}" header)
        if(header AND included MATCHES "^\"")
          set(included "\"${header}\"")
        endif()
        if(depth GREATER 0)
          set(conditional TRUE)
        endif()
        string(APPEND skeleton "#include ${included}\n")
        if(depth EQUAL 0 AND NOT included IN_LIST seen)
          list(APPEND seen "${included}")
          # X11's macros (None, Status...) after every other header: those
          # files included the other headers first.
          if("x11" IN_LIST traits)
            list(APPEND late "${included}")
          else()
            list(APPEND early "${included}")
          endif()
        endif()
      else()
        if(line MATCHES "^[ \t]*#[ \t]*if")
          math(EXPR depth "${depth} + 1")
        elseif(line MATCHES "^[ \t]*#[ \t]*endif")
          math(EXPR depth "${depth} - 1")
        endif()
        string(STRIP "${line}" line)
        string(APPEND skeleton "${line}\n")
      endif()
    endforeach()
    if(conditional)
      # The conditions as the file has them, includes inside; the repeated
      # unconditional includes are guarded.
      string(APPEND conditional_heads "${skeleton}")
    endif()
    get_filename_component(stem "${file}" NAME_WE)
    string(MAKE_C_IDENTIFIER "ek_unit_${stem}" space)
    # A namespace the file reopens (namespace EkTest { ... }) becomes one
    # inside the file's own: it sees the names of the real one.
    set(reopened "")
    list(REMOVE_DUPLICATES spaces)
    foreach(name IN LISTS spaces)
      string(APPEND head_spaces "namespace ${name} {}\n")
      string(APPEND reopened "namespace ${name} { using namespace ::${name}; }\n")
    endforeach()
    # The file's names have internal linkage, as in a unit of its own.
    string(APPEND body "\nnamespace ${space} {\nnamespace {\n${reopened}#include \"${file}\"\n}  // namespace\n}  // namespace ${space}\n")
    list(REMOVE_DUPLICATES macros)
    foreach(macro IN LISTS macros)
      string(APPEND body "#undef ${macro}\n")
    endforeach()
  endforeach()
  set(head "")
  foreach(included IN LISTS early late)
    string(APPEND head "#include ${included}\n")
  endforeach()
  set(${out} "// Generated by cmake/EkTestBatch.cmake: test files in one translation unit.\n${head}${conditional_heads}${head_spaces}${body}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND OUT)
  string(REPLACE "|" ";" FILES "${FILES}")
  # Which files share a batch was planned from their includes at configure time.
  foreach(file IN LISTS FILES)
    ek_test_batch_group("${EK_ROOT}" "${file}" group reason)
    if(NOT group STREQUAL GROUP)
      message(FATAL_ERROR "${file}: its includes changed since the build was configured; run cmake again")
    endif()
  endforeach()
  ek_test_batch_text("${EK_ROOT}" "${FILES}" text)
  set(old "")
  if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${OUT}" "${text}")
  endif()
endif()
