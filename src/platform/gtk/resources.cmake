# The window pictures compiled into tavrel_gtk as a GResource under
# /tavrel/pictures/<name>.png, with a twice-as-sharp set for scaled desktops
# as <name>@2x.png, and the program's icon as /tavrel/icon/<size>.png.

find_program(TAVREL_GLIB_COMPILE_RESOURCES glib-compile-resources)
if(NOT TAVREL_GLIB_COMPILE_RESOURCES)
  message(FATAL_ERROR "glib-compile-resources not found: it embeds the window pictures. "
                      "Install it (Debian: apt-get install libglib2.0-dev-bin).")
endif()

include(${CMAKE_SOURCE_DIR}/cmake/pictures.cmake)
set(_png_dir ${CMAKE_CURRENT_BINARY_DIR}/pictures)
tavrel_render_pictures(${_png_dir} _pngs _names)
tavrel_render_pictures(${_png_dir} _pngs2 _names2 2)
list(APPEND _pngs ${_pngs2})
list(APPEND _names ${_names2})
set(_xml_files "")
foreach(_name ${_names})
  string(APPEND _xml_files "    <file>${_name}.png</file>\n")
endforeach()

# The icon: rendered once here, for the window and for the install rules.
set(TAVREL_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icon CACHE INTERNAL "")
tavrel_render_icon(${TAVREL_ICON_DIR} _icon_pngs)
add_custom_target(tavrel_icon_pngs DEPENDS ${_icon_pngs})
set(_xml_icon "")
foreach(_size ${TAVREL_ICON_SIZES})
  string(APPEND _xml_icon "    <file alias=\"${_size}.png\">icon/${_size}.png</file>\n")
endforeach()

set(_xml ${CMAKE_CURRENT_BINARY_DIR}/pictures.gresource.xml)
file(CONFIGURE OUTPUT ${_xml} CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<gresources>
  <gresource prefix=\"/tavrel/pictures\">
@_xml_files@  </gresource>
  <gresource prefix=\"/tavrel/icon\">
@_xml_icon@  </gresource>
</gresources>
" @ONLY)

set(_resource_c ${CMAKE_CURRENT_BINARY_DIR}/pictures_resource.c)
add_custom_command(
  OUTPUT ${_resource_c}
  COMMAND ${TAVREL_GLIB_COMPILE_RESOURCES} --sourcedir=${_png_dir}
          --sourcedir=${CMAKE_CURRENT_BINARY_DIR} --generate-source
          --c-name=tavrel_pictures --target=${_resource_c} ${_xml}
  DEPENDS ${_xml} ${_pngs} ${_icon_pngs}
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
