# The window pictures: SVG sources in assets/pictures, rendered to PNG at
# their exact pixel sizes. Each backend compiles the PNGs in its own way.

# name, width, height. Picture buttons have three states; the greyed Back and
# Forward twins and the label backgrounds have one picture each.
set(TAVREL_BUTTON_PICTURES
  newtab 14 14    tabclose 16 16
  restore 25 17   maximise 25 17   closetab 25 17   minimise 26 17   exit 42 17
  back 27 27      forward 27 27    home 27 27       refresh 27 27
  favourites 27 27  favourites-kept 27 27  stop 27 27  settings 27 27   go 48 27)
set(TAVREL_SINGLE_PICTURES
  back-disabled-rest 27 27   forward-disabled-rest 27 27
  title-bg 5 20   title-bg-private 5 20   toolbar-bg 4 33
  address-left 13 27   address-mid 13 27   address-right 13 27
  identity-secure 12 14   identity-insecure 12 14
  identity-accepted 12 14   identity-own 12 14
  reader 14 14   reader-on 14 14)

# The program's icon, from assets/pictures/tavrel.svg: the sizes of the
# desktop's icon theme, and what the Windows icon holds.
set(TAVREL_ICON_SIZES 16 24 32 48 64 128 256)

function(_tavrel_find_rsvg)
  find_program(TAVREL_RSVG_CONVERT rsvg-convert)
  if(NOT TAVREL_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert not found: it renders the window pictures. "
                        "Install it (Debian: apt-get install librsvg2-bin).")
  endif()
endfunction()

# One rule: SVG to a PNG of exactly W x H pixels.
function(_tavrel_render_one svg png w h what)
  if(NOT EXISTS ${svg})
    message(FATAL_ERROR "picture source missing: ${svg}")
  endif()
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${TAVREL_RSVG_CONVERT} --width=${w} --height=${h} --format=png
            --output=${png} ${svg}
    COMMAND ${CMAKE_COMMAND} -DPNG=${png} -DWIDTH=${w} -DHEIGHT=${h}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_png_size.cmake
    DEPENDS ${svg} ${CMAKE_SOURCE_DIR}/cmake/check_png_size.cmake
    COMMENT "Rendering ${what} (${w}x${h})"
    VERBATIM)
endfunction()

# Adds the rules that render every picture into OUT_DIR/<name>.png; sets
# PNGS_VAR to the PNG paths and NAMES_VAR to the picture names, in one order.
# An optional fourth argument, a whole scale factor above 1, renders the set
# for scaled desktops instead: OUT_DIR/<name>@<scale>x.png at that many times
# the pixels, named <name>@<scale>x.
function(tavrel_render_pictures out_dir pngs_var names_var)
  _tavrel_find_rsvg()
  set(scale 1)
  set(suffix "")
  if(ARGC GREATER 3)
    set(scale ${ARGV3})
    set(suffix "@${scale}x")
  endif()

  set(buttons ${TAVREL_BUTTON_PICTURES})
  set(pictures "")
  while(buttons)
    list(POP_FRONT buttons name w h)
    foreach(state rest hover pressed)
      list(APPEND pictures ${name}-${state} ${w} ${h})
    endforeach()
  endwhile()
  list(APPEND pictures ${TAVREL_SINGLE_PICTURES})

  file(MAKE_DIRECTORY ${out_dir})
  set(pngs "")
  set(names "")
  while(pictures)
    list(POP_FRONT pictures name w h)
    math(EXPR w "${w} * ${scale}")
    math(EXPR h "${h} * ${scale}")
    set(png ${out_dir}/${name}${suffix}.png)
    _tavrel_render_one(${CMAKE_SOURCE_DIR}/assets/pictures/${name}.svg ${png} ${w} ${h}
                       "picture ${name}${suffix}")
    list(APPEND pngs ${png})
    list(APPEND names ${name}${suffix})
  endwhile()
  set(${pngs_var} ${pngs} PARENT_SCOPE)
  set(${names_var} ${names} PARENT_SCOPE)
endfunction()

# Adds the rules that render the icon into OUT_DIR/<size>.png for every
# size of TAVREL_ICON_SIZES; sets PNGS_VAR to the paths, in that order.
function(tavrel_render_icon out_dir pngs_var)
  _tavrel_find_rsvg()
  file(MAKE_DIRECTORY ${out_dir})
  set(pngs "")
  foreach(size ${TAVREL_ICON_SIZES})
    _tavrel_render_one(${CMAKE_SOURCE_DIR}/assets/pictures/tavrel.svg ${out_dir}/${size}.png
                       ${size} ${size} "the icon")
    list(APPEND pngs ${out_dir}/${size}.png)
  endforeach()
  set(${pngs_var} ${pngs} PARENT_SCOPE)
endfunction()
