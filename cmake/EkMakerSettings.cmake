# The maker's settings of the build (installer/engine/ek_maker.h), checked at
# configure time. Also a script: cmake -DEK_MAKER_NAME=... -P EkMakerSettings.cmake
# runs the same checks.
set(EK_SAMPLE_MAKER_NAME "Vorlandt")
set(EK_SAMPLE_MAKER_SITE "vorlandt.example")

function(ek_check_maker_settings)
  foreach(setting EK_MAKER_NAME EK_MAKER_WEB_ADDRESS)
    if("${${setting}}" STREQUAL "")
      message(FATAL_ERROR "${setting} must not be empty")
    endif()
  endforeach()
  # Printable ASCII without quotes or backslashes: each becomes a C string.
  if(NOT "${EK_MAKER_NAME}" MATCHES "^[A-Za-z0-9 .,&()+_-]+$")
    message(FATAL_ERROR "EK_MAKER_NAME holds a character it may not (letters, digits, blanks and .,&()+_- only): \"${EK_MAKER_NAME}\"")
  endif()
  if(NOT "${EK_MAKER_WEB_ADDRESS}" MATCHES "^(https?://)?[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/%-]*)?$")
    message(FATAL_ERROR "EK_MAKER_WEB_ADDRESS must be host[/path] or an http(s) address, not \"${EK_MAKER_WEB_ADDRESS}\"")
  endif()
  foreach(setting EK_MAKER_NOTE_SERVER EK_MAKER_UPDATE_SERVER)
    set(value "${${setting}}")
    if(NOT "${value}" MATCHES "^([A-Za-z0-9.-]+(:([0-9]+))?)?$")
      message(FATAL_ERROR "${setting} must be host[:port] or empty, not \"${value}\"")
    endif()
    string(LENGTH "${CMAKE_MATCH_3}" digits)
    if(digits GREATER 5 OR (digits GREATER 0 AND CMAKE_MATCH_3 GREATER 65535))
      message(FATAL_ERROR "${setting} names a port over 65535: \"${value}\"")
    endif()
  endforeach()
  # Another maker's build may not send its users to the sample maker's site.
  if(NOT "${EK_MAKER_NAME}" STREQUAL "${EK_SAMPLE_MAKER_NAME}")
    foreach(setting EK_MAKER_WEB_ADDRESS EK_MAKER_NOTE_SERVER EK_MAKER_UPDATE_SERVER)
      string(TOLOWER "${${setting}}" value)
      string(FIND "${value}" "${EK_SAMPLE_MAKER_SITE}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${setting} names the sample maker's site (\"${${setting}}\") but EK_MAKER_NAME is "
                            "\"${EK_MAKER_NAME}\": set it to your own (EK_MAKER_NOTE_SERVER and "
                            "EK_MAKER_UPDATE_SERVER may be empty)")
      endif()
    endforeach()
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  ek_check_maker_settings()
endif()
