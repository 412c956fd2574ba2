# The include rules of the layers, checked over a source tree:
#   cmake -DEK_ROOT=<tree> [-DEK_LAYERS=<page>] -P cmake/EkIncludeRules.cmake
# The layers come from the page (EK_LAYERS, by default the tree's
# docs/architecture.md; cmake/EkLayers.cmake reads it):
# - the page itself: every product folder is on one floor and has a Uses line
#   that names only folders on lower floors (so the layers have no cycle);
# - every top-level folder of the tree that holds C or C++ sources is named on
#   the page (hidden folders and CMake build trees aside), itself or through
#   a product folder inside it ("installer/engine/"); such a top-level folder
#   holds its sources in its product folders alone;
# - a product folder includes only the folders it reaches through the Uses
#   lines. Quoted includes are first looked for beside the including file, as
#   the compiler does, and "." and ".." are resolved before the folder is
#   judged (the innermost product folder that holds the file it names); an
#   include that leaves the tree is a breach. Every source is read (.h .hh
#   .hpp .hxx .inl .ipp .inc .tcc .c .cc .cpp .cxx) and so, in turn, is every
#   file of a product folder that one includes, whatever its name;
# - product code includes no file of the tree outside the product folders:
#   not the helpers of tests/, bench/ or fuzz/, not a file beside the product
#   folders of a top-level folder ("installer/x.h"), nor one of a folder the
#   page names though the file is missing;
# - outside os/, any other header is a standard C or C++ header, a compiler
#   header (x86 intrinsics) or the header of a library named on the Uses line
#   of a folder it reaches (os/'s own are the host's and are not passed on).
#   os/ is the host layer: it may include any header of the host;
# - only app/ and examples/ include an automation/ header: the walk script
#   drives the programs, the libraries never depend on it.
# Tests, benchmarks and fuzz harnesses are not product folders: they include
# product code and their own helpers, and their includes are not judged.
# Every breach is printed as "<file>: <rule> <header>"; any breach fails the
# run.

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/EkLayers.cmake)

if(NOT EK_ROOT)
  message(FATAL_ERROR "EK_ROOT is not set")
endif()
if(NOT EK_LAYERS)
  set(EK_LAYERS ${EK_ROOT}/docs/architecture.md)
endif()

set(host_dir os)
set(automation_users automation app examples)
set(source_globs *.h *.hh *.hpp *.hxx *.inl *.ipp *.inc *.tcc *.c *.cc *.cpp *.cxx)

# The standard library of C++20 and C17.
set(standard_headers
    algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
    condition_variable coroutine deque exception execution filesystem format forward_list fstream functional
    future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map memory
    memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex scoped_allocator
    semaphore set shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
    string_view syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set
    utility valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef cstdint
    cstdio cstdlib cstring ctime cuchar cwchar cwctype
    assert.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h math.h setjmp.h signal.h
    stdalign.h stdarg.h stdbool.h stddef.h stdint.h stdio.h stdlib.h stdnoreturn.h string.h tgmath.h time.h
    uchar.h wchar.h wctype.h)
# The compiler's own: x86 intrinsics and the CPU query.
set(compiler_headers cpuid.h mmintrin.h xmmintrin.h emmintrin.h pmmintrin.h tmmintrin.h smmintrin.h nmmintrin.h
    wmmintrin.h immintrin.h x86intrin.h)
# The headers of each library a Uses line outside os/ may name ("dir/" names a
# folder of headers). libc is the standard C library above.
set(library_libc "")
set(library_zlib zlib.h zconf.h)
set(library_libbz2 bzlib.h)
set(library_libsodium sodium.h sodium/)
set(library_libpng png.h pngconf.h pnglibconf.h)
set(library_FreeType ft2build.h freetype/)

ek_read_layers(${EK_LAYERS} page)
set(breaches ${page_ERRORS})
# The top-level folders the page names, themselves or through a folder inside
# them; those that hold product folders inside them.
set(named_tops "")
set(parent_tops "")
foreach(dir IN LISTS page_NAMED)
  string(REGEX REPLACE "/.*" "" top "${dir}")
  list(APPEND named_tops ${top})
  if(NOT top STREQUAL dir AND dir IN_LIST page_FOLDERS)
    list(APPEND parent_tops ${top})
  endif()
endforeach()
list(REMOVE_DUPLICATES named_tops)
list(REMOVE_DUPLICATES parent_tops)

# The library headers each folder may include.
foreach(dir IN LISTS page_FOLDERS)
  if(NOT dir STREQUAL host_dir)
    foreach(lib IN LISTS page_LIBS_${dir})
      if(NOT DEFINED "library_${lib}")
        list(APPEND breaches "${EK_LAYERS}: ${dir}/ uses ${lib}, a library whose headers this check does not know")
      endif()
    endforeach()
  endif()
endforeach()
foreach(dir IN LISTS page_FOLDERS)
  set(allowed_${dir} ${standard_headers} ${compiler_headers})
  foreach(reached IN LISTS page_REACHES_${dir})
    if(NOT reached STREQUAL host_dir)
      foreach(lib IN LISTS page_LIBS_${reached})
        list(APPEND allowed_${dir} ${library_${lib}})
      endforeach()
    endif()
  endforeach()
endforeach()

# Folders of the tree that the page does not name. A build tree is known by
# its CMakeFiles/, made before any source in it: asked again after the look
# for sources, a tree that another build is configuring meanwhile is passed.
function(ek_build_tree folder out)
  set(${out} FALSE PARENT_SCOPE)
  if(EXISTS ${folder}/CMakeFiles OR EXISTS ${folder}/CMakeCache.txt)
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${EK_ROOT} ${EK_ROOT}/*)
list(SORT entries)
foreach(entry IN LISTS entries)
  ek_build_tree(${EK_ROOT}/${entry} built)
  if(NOT IS_DIRECTORY ${EK_ROOT}/${entry} OR entry MATCHES "^\\." OR built OR entry IN_LIST named_tops)
    continue()
  endif()
  list(TRANSFORM source_globs PREPEND ${EK_ROOT}/${entry}/ OUTPUT_VARIABLE globs)
  file(GLOB_RECURSE sources ${globs})
  ek_build_tree(${EK_ROOT}/${entry} built)
  if(sources AND NOT built)
    list(APPEND breaches "${entry}/: a folder of sources that ${EK_LAYERS} does not name")
  endif()
endforeach()

# The product folder that holds a path of the tree, the innermost; empty for
# none.
function(ek_product_folder path out)
  set(found "")
  foreach(dir IN LISTS page_FOLDERS)
    string(FIND "${path}" "${dir}/" at)
    string(LENGTH "${dir}" length)
    string(LENGTH "${found}" found_length)
    if(at EQUAL 0 AND length GREATER found_length)
      set(found ${dir})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The sources below a folder of the tree, relative to its root, sorted.
function(ek_sources_below folder out)
  list(TRANSFORM source_globs PREPEND ${EK_ROOT}/${folder}/ OUTPUT_VARIABLE globs)
  file(GLOB_RECURSE sources RELATIVE ${EK_ROOT} ${globs})
  list(SORT sources)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Sources beside the product folders inside a top-level folder, which no
# library builds and no rule judges.
foreach(top IN LISTS parent_tops)
  ek_sources_below(${top} sources)
  foreach(source IN LISTS sources)
    ek_product_folder(${source} holder)
    if(NOT holder)
      list(APPEND breaches "${source}: a source in ${top}/ outside its product folders")
    endif()
  endforeach()
endforeach()

# Every source of the product folders, and in turn every file of a product
# folder they include, whatever its name (a table "ek_x.def" is read as its
# includer's source is).
set(pending "")
foreach(dir IN LISTS page_FOLDERS)
  ek_sources_below(${dir} sources)
  list(APPEND pending ${sources})
endforeach()
foreach(source IN LISTS pending)
  set("queued_${source}" TRUE)
endforeach()
while(pending)
  list(POP_FRONT pending source)
  ek_product_folder(${source} dir)
  get_filename_component(source_dir ${source} DIRECTORY)
  file(STRINGS ${EK_ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"].*$" "\\1;\\2" parts "${line}")
    list(GET parts 0 delimiter)
    list(GET parts 1 header)
    if(delimiter STREQUAL "<")
      set(shown "<${header}>")
    else()
      set(shown "\"${header}\"")
    endif()
    # The file it names, as the compiler finds it: beside the source for a
    # quoted include, else from the tree's root (the include root, searched
    # before the system's folders).
    set(path "${header}")
    if(delimiter STREQUAL "\"" AND EXISTS ${EK_ROOT}/${source_dir}/${header})
      set(path "${source_dir}/${header}")
    endif()
    cmake_path(NORMAL_PATH path)
    if(path MATCHES "^\\.\\.(/|$)" OR IS_ABSOLUTE "${path}")
      list(APPEND breaches "${source}: include leaves the tree ${shown}")
      continue()
    endif()
    set(in_tree FALSE)
    if(EXISTS ${EK_ROOT}/${path} AND NOT IS_DIRECTORY ${EK_ROOT}/${path})
      set(in_tree TRUE)
    endif()
    ek_product_folder(${path} used)
    if(used)
      if(NOT used IN_LIST page_REACHES_${dir})
        list(APPEND breaches "${source}: ${used}/ header not used by ${dir}/ ${shown}")
      endif()
      if(used STREQUAL "automation" AND NOT dir IN_LIST automation_users)
        list(APPEND breaches "${source}: automation/ header below the programs ${shown}")
      endif()
      if(in_tree AND NOT DEFINED "queued_${path}")
        set("queued_${path}" TRUE)
        list(APPEND pending ${path})
      endif()
      continue()
    endif()
    # A file of the tree outside the product folders (tests', benchmarks' and
    # fuzz harnesses' helpers, the tools' own), or one named in a folder the
    # page names though it is missing: no product code includes it.
    set(top "")
    if(path MATCHES "^([^/]+)/")
      set(top ${CMAKE_MATCH_1})
    endif()
    if(top AND top IN_LIST parent_tops)
      list(APPEND breaches "${source}: header in ${top}/ outside its product folders ${shown}")
      continue()
    elseif(top AND (top IN_LIST named_tops OR in_tree))
      list(APPEND breaches "${source}: ${top}/ header in product code ${shown}")
      continue()
    elseif(in_tree)
      list(APPEND breaches "${source}: header of the tree outside the product folders ${shown}")
      continue()
    endif()
    if(dir STREQUAL host_dir OR path IN_LIST allowed_${dir})
      continue()
    endif()
    set(allowed FALSE)
    foreach(prefix IN LISTS allowed_${dir})
      if(prefix MATCHES "/$")
        string(FIND "${path}" "${prefix}" at)
        if(at EQUAL 0)
          set(allowed TRUE)
          break()
        endif()
      endif()
    endforeach()
    if(NOT allowed)
      list(APPEND breaches "${source}: header of no library ${dir}/ uses ${shown}")
    endif()
  endforeach()
endwhile()

foreach(breach IN LISTS breaches)
  message("${breach}")
endforeach()
list(LENGTH breaches count)
if(count GREATER 0)
  message(FATAL_ERROR "Include rules broken: ${count} breach(es)")
endif()
