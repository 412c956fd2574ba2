# The include rules of the layers, checked over a source tree:
#   cmake -DEK_ROOT=<tree> -P cmake/EkIncludeRules.cmake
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
foreach(dir ${product_dirs})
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
      if(host AND NOT source IN_LIST host_exceptions)
        list(APPEND breaches "${source}: host header outside os/ <${header}>")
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
