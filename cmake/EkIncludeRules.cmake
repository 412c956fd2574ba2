# The include rules of the layers, checked over a source tree:
#   cmake -DEK_ROOT=<tree> [-DEK_LAYERS=<page>] -P cmake/EkIncludeRules.cmake
# - with EK_LAYERS (docs/architecture.md), a folder includes only the folders
#   its "Uses" line names and, in turn, what they use; "Uses everything" allows
#   every product folder. Every product folder needs a Uses line there;
# - outside os/, no product source includes a POSIX, Linux or X11 header: the
#   host's services reach the product through os/ (tests, benchmarks and fuzz
#   harnesses may include them);
# - platform/, raster/ and window/ include no controls/ header;
# - presets/ includes no editors/ header (the editors instantiate the presets);
# - only app/ and examples/ include an automation/ header: the walk script
#   drives the programs, the libraries never depend on it.
# Every breach is printed as "<file>: <rule> <header>"; any breach fails the run.

cmake_minimum_required(VERSION 3.25)

if(NOT EK_ROOT)
  message(FATAL_ERROR "EK_ROOT is not set")
endif()

set(product_dirs core streams values installer vector platform raster window controls styles widgets setup automation
    editors presets styleconfig app tools examples)
set(layer_dirs os ${product_dirs})
set(below_controls platform raster window)
set(above_automation automation app examples)

# Product files allowed to include a host header, with the reason (none today).
set(host_exceptions "")

set(host_prefixes sys/ linux/ asm/ asm-generic/ bits/ gnu/ X11/ xcb/ netinet/ arpa/ net/)
set(host_headers aio.h byteswap.h dirent.h dlfcn.h endian.h err.h error.h execinfo.h fcntl.h features.h fnmatch.h
    ftw.h getopt.h glob.h grp.h iconv.h ifaddrs.h langinfo.h libgen.h link.h malloc.h mntent.h mqueue.h netdb.h
    nl_types.h poll.h pthread.h pwd.h regex.h resolv.h sched.h semaphore.h shadow.h spawn.h strings.h syslog.h
    termios.h ucontext.h unistd.h utime.h utmp.h utmpx.h wordexp.h)

set(breaches "")

# The folders each folder may include, from the page's Uses lines, closed
# over what they use in turn.
if(EK_LAYERS)
  file(STRINGS ${EK_LAYERS} folder_lines REGEX "^- `[a-z]+/`")
  foreach(line ${folder_lines})
    string(REGEX REPLACE "^- `([a-z]+)/`.*$" "\\1" dir "${line}")
    string(FIND "${line}" " Uses " at)
    if(NOT dir IN_LIST layer_dirs OR at LESS 0)
      continue()
    endif()
    string(SUBSTRING "${line}" ${at} -1 uses)
    set(uses_${dir} "")
    set(listed_${dir} TRUE)
    if(uses MATCHES "^ Uses everything")
      set(uses_${dir} ${layer_dirs})
    else()
      string(REGEX MATCHALL "`[a-z]+/`" named "${uses}")
      foreach(name ${named})
        string(REGEX REPLACE "`([a-z]+)/`" "\\1" name "${name}")
        if(NOT name IN_LIST layer_dirs)
          list(APPEND breaches "${EK_LAYERS}: ${dir}/ uses an unknown folder ${name}/")
        endif()
        list(APPEND uses_${dir} ${name})
      endforeach()
    endif()
  endforeach()
  foreach(dir ${layer_dirs})
    if(NOT listed_${dir})
      list(APPEND breaches "${EK_LAYERS}: no Uses line for ${dir}/")
    endif()
    set(closure_${dir} ${dir})
    set(pending ${uses_${dir}})
    while(pending)
      list(POP_FRONT pending next)
      if(NOT next IN_LIST closure_${dir})
        list(APPEND closure_${dir} ${next})
        list(APPEND pending ${uses_${next}})
      endif()
    endwhile()
  endforeach()
endif()

foreach(dir ${layer_dirs})
  file(GLOB_RECURSE sources RELATIVE ${EK_ROOT}
       ${EK_ROOT}/${dir}/*.h ${EK_ROOT}/${dir}/*.hh ${EK_ROOT}/${dir}/*.hpp ${EK_ROOT}/${dir}/*.inl
       ${EK_ROOT}/${dir}/*.c ${EK_ROOT}/${dir}/*.cc ${EK_ROOT}/${dir}/*.cpp)
  list(SORT sources)
  foreach(source ${sources})
    file(STRINGS ${EK_ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" header "${line}")
      set(host FALSE)
      if(header IN_LIST host_headers)
        set(host TRUE)
      endif()
      foreach(prefix ${host_prefixes})
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          set(host TRUE)
        endif()
      endforeach()
      if(host AND NOT dir STREQUAL "os" AND NOT source IN_LIST host_exceptions)
        list(APPEND breaches "${source}: host header outside os/ <${header}>")
      endif()
      if(EK_LAYERS AND header MATCHES "^([a-z]+)/")
        set(used ${CMAKE_MATCH_1})
        if(used IN_LIST layer_dirs AND NOT used IN_LIST closure_${dir})
          list(APPEND breaches "${source}: ${used}/ header not used by ${dir}/ \"${header}\"")
        endif()
      endif()
      string(FIND "${header}" "controls/" at)
      if(at EQUAL 0 AND dir IN_LIST below_controls)
        list(APPEND breaches "${source}: controls/ header below the controls \"${header}\"")
      endif()
      string(FIND "${header}" "automation/" at)
      if(at EQUAL 0 AND NOT dir IN_LIST above_automation)
        list(APPEND breaches "${source}: automation/ header below the programs \"${header}\"")
      endif()
      string(FIND "${header}" "editors/" at)
      if(at EQUAL 0 AND dir STREQUAL "presets")
        list(APPEND breaches "${source}: editors/ header in presets/ \"${header}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

foreach(breach ${breaches})
  message("${breach}")
endforeach()
list(LENGTH breaches count)
if(count GREATER 0)
  message(FATAL_ERROR "Include rules broken: ${count} breach(es)")
endif()
