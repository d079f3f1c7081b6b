# Fails the build when an include crosses the layers the wrong way.
#
#   cmake -DSRC=<the src folder> -P check_core_includes.cmake
#
# The core is in layers, bottom first; a file may include its own layer and
# the layers below it, never one above:
#   crashkit   the crash kit (nothing of the core)
#   base       the floor: the program's state, forms, text helpers
#   tabs, page, frame, settings
#              the subsystems, in the one direction they may call
#   app        the roof: the event table, start-up, the command line
# Under the core lie platform.h, types.h, form.h and platform/common: allowed
# everywhere, and they include nothing of the core. The backends sit beside
# the core; only a backend's main.cpp, which makes the program, includes a
# core header, and the core includes no backend header and no toolkit, GLib,
# X11 or Win32 header.
cmake_minimum_required(VERSION 3.25)

set(CORE_LAYERS crashkit base tabs page frame settings app)
set(BACKENDS gtk win32 headless runtime)
set(PLATFORM_FLOOR platform/platform.h platform/types.h platform/form.h)
set(TOOLKIT_HEADER "^(gtk/|gdk/|glib|gio/|webkit|X11/|windows\\.h|winuser\\.h|cairo|pango)")
set(INCLUDE_LINE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")

if(NOT SRC)
  message(FATAL_ERROR "check_core_includes: SRC is not set")
endif()

set(BAD "")

# Every folder is in a known place, or its files would go unchecked.
file(GLOB tops LIST_DIRECTORIES true RELATIVE ${SRC} ${SRC}/*)
foreach(t ${tops})
  if(IS_DIRECTORY ${SRC}/${t} AND NOT t STREQUAL "platform" AND NOT t IN_LIST CORE_LAYERS)
    list(APPEND BAD "src/${t}: a folder of no layer (name it in cmake/check_core_includes.cmake)")
  endif()
endforeach()
file(GLOB subs LIST_DIRECTORIES true RELATIVE ${SRC}/platform ${SRC}/platform/*)
foreach(t ${subs})
  if(IS_DIRECTORY ${SRC}/platform/${t} AND NOT t STREQUAL "common" AND NOT t IN_LIST BACKENDS)
    list(APPEND BAD "src/platform/${t}: a folder of no layer (name it in cmake/check_core_includes.cmake)")
  endif()
endforeach()

# The includes of a file as "<kind>|<path>", kind being < or ".
function(includes_of file out)
  file(STRINGS ${file} lines REGEX "${INCLUDE_LINE}")
  set(found "")
  foreach(line ${lines})
    string(REGEX MATCH "${INCLUDE_LINE}" _ "${line}")
    list(APPEND found "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The core layer a path of src names, or "" for none.
function(layer_of path out)
  string(REGEX MATCH "^[^/]+" top "${path}")
  if(path MATCHES "/" AND top IN_LIST CORE_LAYERS)
    set(${out} ${top} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(is_platform_floor path out)
  if(path IN_LIST PLATFORM_FLOOR OR path MATCHES "^platform/common/")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The core.
foreach(layer ${CORE_LAYERS})
  list(FIND CORE_LAYERS ${layer} level)
  file(GLOB_RECURSE files ${SRC}/${layer}/*.h ${SRC}/${layer}/*.cpp)
  foreach(f ${files})
    file(RELATIVE_PATH name ${SRC} ${f})
    includes_of(${f} incs)
    foreach(inc ${incs})
      string(REGEX REPLACE "^(.)\\|(.*)$" "\\1" kind "${inc}")
      string(REGEX REPLACE "^.\\|" "" path "${inc}")
      layer_of("${path}" to)
      is_platform_floor("${path}" floor)
      if(path MATCHES "${TOOLKIT_HEADER}")
        list(APPEND BAD "src/${name}: includes the toolkit header ${path}")
      elseif(to)
        list(FIND CORE_LAYERS ${to} to_level)
        if(to_level GREATER level)
          list(APPEND BAD "src/${name}: ${layer} includes ${path} of the higher layer ${to}")
        endif()
      elseif(path MATCHES "^platform/")
        if(NOT floor)
          list(APPEND BAD "src/${name}: the core includes the backend header ${path}")
        endif()
      elseif(kind STREQUAL "\"")
        list(APPEND BAD "src/${name}: includes \"${path}\", which does not start at src/")
      endif()
    endforeach()
  endforeach()
endforeach()

# The backends: only main.cpp makes the program out of the core.
foreach(backend ${BACKENDS})
  file(GLOB_RECURSE files ${SRC}/platform/${backend}/*.h ${SRC}/platform/${backend}/*.cpp)
  foreach(f ${files})
    file(RELATIVE_PATH name ${SRC} ${f})
    if(name STREQUAL "platform/${backend}/main.cpp")
      continue()
    endif()
    includes_of(${f} incs)
    foreach(inc ${incs})
      string(REGEX REPLACE "^.\\|" "" path "${inc}")
      layer_of("${path}" to)
      if(to)
        list(APPEND BAD "src/${name}: the backend includes the core header ${path}")
      endif()
    endforeach()
  endforeach()
endforeach()

# Under the core: nothing of the core or of a backend.
file(GLOB below ${SRC}/platform/*.h ${SRC}/platform/*.cpp)
file(GLOB_RECURSE common ${SRC}/platform/common/*.h ${SRC}/platform/common/*.cpp)
foreach(f ${below} ${common})
  file(RELATIVE_PATH name ${SRC} ${f})
  includes_of(${f} incs)
  foreach(inc ${incs})
    string(REGEX REPLACE "^.\\|" "" path "${inc}")
    layer_of("${path}" to)
    is_platform_floor("${path}" floor)
    if(to)
      list(APPEND BAD "src/${name}: lies under the core and includes ${path}")
    elseif(path MATCHES "^platform/" AND NOT floor)
      list(APPEND BAD "src/${name}: lies under the core and includes the backend header ${path}")
    endif()
  endforeach()
endforeach()

if(BAD)
  string(REPLACE ";" "\n  " msg "${BAD}")
  message(FATAL_ERROR "Includes that cross the layers (docs/ARCHITECTURE.md, \"Layers\"):\n  ${msg}")
endif()
