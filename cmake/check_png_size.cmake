# Fails when the PNG file PNG is not exactly WIDTH x HEIGHT pixels: the forms
# place their pictures by the pixel, and a renderer that rounds differently
# would shift every button.
file(READ "${PNG}" signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "${PNG} is not a PNG file")
endif()
# The IHDR chunk follows the signature: width and height, big-endian, at 16 and 20.
file(READ "${PNG}" w_hex OFFSET 16 LIMIT 4 HEX)
file(READ "${PNG}" h_hex OFFSET 20 LIMIT 4 HEX)
math(EXPR w "0x${w_hex}")
math(EXPR h "0x${h_hex}")
if(NOT w EQUAL WIDTH OR NOT h EQUAL HEIGHT)
  file(REMOVE "${PNG}")
  message(FATAL_ERROR "${PNG} is ${w}x${h}, expected ${WIDTH}x${HEIGHT}")
endif()
