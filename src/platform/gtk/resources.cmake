# The window pictures: SVG sources in assets/pictures, rendered to PNG at
# their exact pixel sizes and compiled into tavrel_gtk as a GResource under
# /tavrel/pictures/<name>.png.

find_program(TAVREL_RSVG_CONVERT rsvg-convert)
if(NOT TAVREL_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: it renders the window pictures. "
                      "Install it (Debian: apt-get install librsvg2-bin).")
endif()
find_program(TAVREL_GLIB_COMPILE_RESOURCES glib-compile-resources)
if(NOT TAVREL_GLIB_COMPILE_RESOURCES)
  message(FATAL_ERROR "glib-compile-resources not found: it embeds the window pictures. "
                      "Install it (Debian: apt-get install libglib2.0-dev-bin).")
endif()

# name, width, height. Picture buttons have three states; the greyed Back and
# Forward twins and the label backgrounds have one picture each.
set(_tavrel_button_pictures
  newtab 14 14    tabclose 16 16
  restore 25 17   maximise 25 17   closetab 25 17   minimise 26 17   exit 42 17
  back 27 27      forward 27 27    home 27 27       refresh 27 27
  favourites 27 27  stop 27 27     settings 27 27   go 48 27)
set(_tavrel_single_pictures
  back-disabled-rest 27 27   forward-disabled-rest 27 27
  title-bg 5 20   toolbar-bg 4 33
  address-left 13 27   address-mid 13 27   address-right 13 27)

set(_tavrel_pictures "")
while(_tavrel_button_pictures)
  list(POP_FRONT _tavrel_button_pictures _name _w _h)
  foreach(_state rest hover pressed)
    list(APPEND _tavrel_pictures ${_name}-${_state} ${_w} ${_h})
  endforeach()
endwhile()
list(APPEND _tavrel_pictures ${_tavrel_single_pictures})

set(_svg_dir ${CMAKE_SOURCE_DIR}/assets/pictures)
set(_png_dir ${CMAKE_CURRENT_BINARY_DIR}/pictures)
file(MAKE_DIRECTORY ${_png_dir})

set(_pngs "")
set(_names "")
set(_xml_files "")
while(_tavrel_pictures)
  list(POP_FRONT _tavrel_pictures _name _w _h)
  set(_svg ${_svg_dir}/${_name}.svg)
  set(_png ${_png_dir}/${_name}.png)
  if(NOT EXISTS ${_svg})
    message(FATAL_ERROR "picture source missing: ${_svg}")
  endif()
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${TAVREL_RSVG_CONVERT} --width=${_w} --height=${_h} --format=png
            --output=${_png} ${_svg}
    COMMAND ${CMAKE_COMMAND} -DPNG=${_png} -DWIDTH=${_w} -DHEIGHT=${_h}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_png_size.cmake
    DEPENDS ${_svg} ${CMAKE_SOURCE_DIR}/cmake/check_png_size.cmake
    COMMENT "Rendering picture ${_name} (${_w}x${_h})"
    VERBATIM)
  list(APPEND _pngs ${_png})
  list(APPEND _names ${_name})
  string(APPEND _xml_files "    <file>${_name}.png</file>\n")
endwhile()

set(_xml ${CMAKE_CURRENT_BINARY_DIR}/pictures.gresource.xml)
file(CONFIGURE OUTPUT ${_xml} CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<gresources>
  <gresource prefix=\"/tavrel/pictures\">
@_xml_files@  </gresource>
</gresources>
" @ONLY)

set(_resource_c ${CMAKE_CURRENT_BINARY_DIR}/pictures_resource.c)
add_custom_command(
  OUTPUT ${_resource_c}
  COMMAND ${TAVREL_GLIB_COMPILE_RESOURCES} --sourcedir=${_png_dir} --generate-source
          --c-name=tavrel_pictures --target=${_resource_c} ${_xml}
  DEPENDS ${_xml} ${_pngs}
  COMMENT "Compiling the picture resources"
  VERBATIM)
set_source_files_properties(${_resource_c} PROPERTIES GENERATED TRUE COMPILE_OPTIONS "-w")

target_sources(tavrel_gtk PRIVATE ${_resource_c})
# The generated unit registers itself from a constructor and nothing calls
# into it, so a static link would leave it out: ask the linker to keep it.
target_link_options(tavrel_gtk INTERFACE "LINKER:--undefined=tavrel_pictures_get_resource")

if(TAVREL_TESTS)
  find_program(TAVREL_GRESOURCE gresource)
  if(TAVREL_GRESOURCE)
    # This directory is read before the top level turns testing on.
    enable_testing()
    string(REPLACE ";" "," _names_arg "${_names}")
    add_test(NAME pictures.embedded
             COMMAND ${CMAKE_COMMAND} -DGRESOURCE=${TAVREL_GRESOURCE}
                     -DBINARY=$<TARGET_FILE:tavrel> "-DNAMES=${_names_arg}"
                     -P ${CMAKE_SOURCE_DIR}/cmake/check_pictures_in_binary.cmake)
    set_tests_properties(pictures.embedded PROPERTIES LABELS common)
  endif()
endif()
