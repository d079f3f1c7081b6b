# The reader view's scripts compiled into tavrel_gtk as a GResource under
# /tavrel/reader/: the article extractor from the npm registry, at the
# version package-lock.json pins, installed by `npm ci` into the build
# folder, with our own glue and style beside it.

set(_reader_src ${CMAKE_SOURCE_DIR}/assets/reader)
set(_npm_dir ${CMAKE_CURRENT_BINARY_DIR}/reader-npm)
set(_lib ${_npm_dir}/node_modules/@mozilla/readability)
set(TAVREL_READER_LICENCE ${_lib}/LICENSE.md CACHE INTERNAL "")

find_program(TAVREL_NPM npm)
if(NOT TAVREL_NPM)
  message(FATAL_ERROR "npm not found: it installs the reader view's article extractor. "
                      "Run scripts/deps.sh (Debian: apt-get install npm).")
endif()

# Runs again only when the lock changes: a build without the network works
# once the package is in place. --ignore-scripts: nothing of the package runs here.
add_custom_command(
  OUTPUT ${_lib}/Readability.js ${_lib}/Readability-readerable.js ${_lib}/LICENSE.md
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_npm_dir}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_reader_src}/package.json ${_reader_src}/package-lock.json
          ${_npm_dir}
  COMMAND ${TAVREL_NPM} ci --prefix ${_npm_dir} --ignore-scripts --no-audit --no-fund --prefer-offline
          --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E touch ${_lib}/Readability.js ${_lib}/Readability-readerable.js ${_lib}/LICENSE.md
  DEPENDS ${_reader_src}/package.json ${_reader_src}/package-lock.json
  COMMENT "Installing the reader view's article extractor (npm ci)"
  VERBATIM)

set(_reader_xml ${CMAKE_CURRENT_BINARY_DIR}/reader.gresource.xml)
file(CONFIGURE OUTPUT ${_reader_xml} CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<gresources>
  <gresource prefix=\"/tavrel/reader\">
    <file alias=\"Readability.js\">${_lib}/Readability.js</file>
    <file alias=\"Readability-readerable.js\">${_lib}/Readability-readerable.js</file>
    <file alias=\"reader.js\">${_reader_src}/reader.js</file>
    <file alias=\"reader.css\">${_reader_src}/reader.css</file>
  </gresource>
</gresources>
")

set(_reader_c ${CMAKE_CURRENT_BINARY_DIR}/reader_resource.c)
add_custom_command(
  OUTPUT ${_reader_c}
  COMMAND ${TAVREL_GLIB_COMPILE_RESOURCES} --generate-source --c-name=tavrel_reader
          --target=${_reader_c} ${_reader_xml}
  DEPENDS ${_reader_xml} ${_lib}/Readability.js ${_lib}/Readability-readerable.js
          ${_reader_src}/reader.js ${_reader_src}/reader.css
  COMMENT "Compiling the reader view's scripts"
  VERBATIM)
set_source_files_properties(${_reader_c} PROPERTIES GENERATED TRUE COMPILE_OPTIONS "-w")
target_sources(tavrel_gtk PRIVATE ${_reader_c})
target_link_options(tavrel_gtk INTERFACE "LINKER:--undefined=tavrel_reader_get_resource")
