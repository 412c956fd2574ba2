# The product's folders and their layers, read from docs/architecture.md:
#   ek_read_layers(<page> <prefix>)
# The page's "## Floors" block names the product folders ("core/", or a folder
# inside a top-level one: "installer/engine/"), one floor a line, the highest
# first; its "- `name/`" lines name every folder of the tree, and a product
# folder's line says what it uses after " Uses ": the folders it names
# ("`streams/` and below"), the libraries beside them ("zlib, libbz2"), or
# "everything" (every product folder on a lower floor).
# Sets in the caller's scope:
#   <prefix>_FOLDERS          product folders, lowest floor first
#   <prefix>_NAMED            every folder the page has a line for
#   <prefix>_FLOOR_<dir>      a product folder's floor, 0 the lowest
#   <prefix>_USES_<dir>       the folders its Uses line names
#   <prefix>_LIBS_<dir>       the libraries its Uses line names
#   <prefix>_REACHES_<dir>    the folders it may include: itself, what it uses
#                             and, in turn, what those use
#   <prefix>_ERRORS           what is wrong with the page, one message each: a
#                             product folder without a Uses line, on two
#                             floors or inside another product folder, a Uses
#                             line for a folder on no floor, or one that names
#                             a folder not on a lower floor.

function(ek_read_layers page prefix)
  file(READ "${page}" text)
  # One list element a line; the page's own semicolons and brackets would
  # split or join elements.
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")

  set(errors "")
  set(floors "")
  set(named "")
  set(in_floors FALSE)
  set(in_block FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ")
      set(in_floors FALSE)
      if(line MATCHES "^## Floors")
        set(in_floors TRUE)
      endif()
    elseif(in_floors AND line MATCHES "^```")
      if(in_block)
        set(in_floors FALSE)
      endif()
      set(in_block TRUE)
    elseif(in_floors AND in_block)
      # "  window/  controls/        window system; control framework"
      string(REGEX MATCH "^ *(([a-z0-9_]+/)+ +)+" row "${line} ")
      string(REGEX MATCHALL "([a-z0-9_]+/)+" row "${row}")
      string(REGEX REPLACE "/(;|$)" "\\1" row "${row}")
      string(REPLACE ";" "," row "${row}")
      if(row)
        list(APPEND floors "${row}")
      endif()
    elseif(line MATCHES "^- `(([a-z0-9_]+/)*[a-z0-9_]+)/`")
      set(dir ${CMAKE_MATCH_1})
      list(APPEND named ${dir})
      string(FIND "${line}" " Uses " at)
      if(at GREATER_EQUAL 0)
        math(EXPR at "${at} + 6")
        string(SUBSTRING "${line}" ${at} -1 uses_${dir})
        set(has_uses_${dir} TRUE)
      endif()
    endif()
  endforeach()

  # Floors from the lowest up.
  list(REVERSE floors)
  set(folders "")
  set(floor 0)
  foreach(row IN LISTS floors)
    string(REPLACE "," ";" row "${row}")
    foreach(dir IN LISTS row)
      if(dir IN_LIST folders)
        list(APPEND errors "${page}: ${dir}/ is on two floors")
      endif()
      list(APPEND folders ${dir})
      set(floor_${dir} ${floor})
    endforeach()
    math(EXPR floor "${floor} + 1")
  endforeach()
  if(NOT folders)
    list(APPEND errors "${page}: no product folder on the Floors block")
  endif()

  # A product folder holds its sources alone: none lies inside another.
  foreach(dir IN LISTS folders)
    foreach(other IN LISTS folders)
      string(FIND "${dir}" "${other}/" at)
      if(at EQUAL 0)
        list(APPEND errors "${page}: ${dir}/ lies inside ${other}/, another product folder")
      endif()
    endforeach()
  endforeach()
  foreach(dir IN LISTS named)
    if(has_uses_${dir} AND NOT dir IN_LIST folders)
      list(APPEND errors "${page}: ${dir}/ has a Uses line but is on no floor")
    endif()
  endforeach()
  foreach(dir IN LISTS folders)
    set(used "")
    set(libs "")
    if(NOT has_uses_${dir})
      list(APPEND errors "${page}: no Uses line for ${dir}/")
    elseif(uses_${dir} MATCHES "^everything")
      foreach(other IN LISTS folders)
        if(floor_${other} LESS floor_${dir})
          list(APPEND used ${other})
        endif()
      endforeach()
    else()
      string(REGEX MATCHALL "`([a-z0-9_]+/)+`" names "${uses_${dir}}")
      foreach(name IN LISTS names)
        string(REGEX REPLACE "`(([a-z0-9_]+/)*[a-z0-9_]+)/`" "\\1" name "${name}")
        if(NOT name IN_LIST folders)
          list(APPEND errors "${page}: ${dir}/ uses ${name}/, a folder on no floor")
        elseif(NOT floor_${name} LESS floor_${dir})
          list(APPEND errors "${page}: ${dir}/ uses ${name}/, which is not on a floor below it")
        else()
          list(APPEND used ${name})
        endif()
      endforeach()
      # What is left names libraries: "`core/`, zlib, libbz2." -> zlib, libbz2.
      string(REGEX REPLACE "`[^`]*`" "" rest "${uses_${dir}}")
      string(REGEX REPLACE "\\.$" "" rest "${rest}")
      string(REGEX REPLACE "(^| )(and below|only)( |,|$)" "\\1\\3" rest "${rest}")
      string(REPLACE "," ";" rest "${rest}")
      foreach(lib IN LISTS rest)
        string(STRIP "${lib}" lib)
        if(NOT lib STREQUAL "")
          list(APPEND libs "${lib}")
        endif()
      endforeach()
    endif()
    set(uses_of_${dir} ${used})
    set(${prefix}_FLOOR_${dir} ${floor_${dir}} PARENT_SCOPE)
    set(${prefix}_USES_${dir} ${used} PARENT_SCOPE)
    set(${prefix}_LIBS_${dir} ${libs} PARENT_SCOPE)
  endforeach()

  # What each folder reaches; the floors only go down, so this ends.
  foreach(dir IN LISTS folders)
    set(reach ${dir})
    set(pending ${uses_of_${dir}})
    while(pending)
      list(POP_FRONT pending next)
      if(NOT next IN_LIST reach)
        list(APPEND reach ${next})
        list(APPEND pending ${uses_of_${next}})
      endif()
    endwhile()
    set(${prefix}_REACHES_${dir} ${reach} PARENT_SCOPE)
  endforeach()

  set(${prefix}_FOLDERS ${folders} PARENT_SCOPE)
  list(APPEND named ${folders})
  list(REMOVE_DUPLICATES named)
  set(${prefix}_NAMED ${named} PARENT_SCOPE)
  set(${prefix}_ERRORS ${errors} PARENT_SCOPE)
endfunction()
