# Install rules of the Linux program and its Debian package.
#
#   cmake --install build/release --prefix /usr/local
#   cd build/release && cpack -G DEB          (tavrel_<version>_<arch>.deb)
#
# What is installed: bin/tavrel and the web processes' extension in
# lib/tavrel/web-extensions (both stripped), the desktop entry, the icon in
# the hicolor theme at every size plus the scalable source, the AppStream
# metainfo, the manual page and, for the package, the copyright file and the
# Debian changelog. The package also provides www-browser and registers the
# program as an x-www-browser alternative.

include(GNUInstallDirs)
include(${CMAKE_SOURCE_DIR}/cmake/pictures.cmake)  # TAVREL_ICON_SIZES

# The release these files describe. Move the date and the changelog's text
# along with the project's version.
set(TAVREL_RELEASE_DATE "2026-12-16")
set(TAVREL_MAINTAINER "Tavrel developers <tavrel@example.org>")
set(TAVREL_HOMEPAGE "https://tavrel.example.org/")
# packaging/linux/screenshots/main.png, published under the home page; made
# by packaging/linux/take_screenshot.py: the main window at its first size.
set(TAVREL_SCREENSHOT_WIDTH 847)
set(TAVREL_SCREENSHOT_HEIGHT 560)
# The package's own revision moves with its changelog's newest entry.
set(TAVREL_PACKAGE_DATE_RFC "Sat, 02 Jan 2027 12:00:00 +0000")
set(TAVREL_DEB_RELEASE 2)
set(TAVREL_DEB_VERSION "${PROJECT_VERSION}-${TAVREL_DEB_RELEASE}")

# The main window's class is the single-instance name the core gives it;
# the desktop entry names it so that docks match the window to the entry.
file(GLOB_RECURSE _guard_headers ${CMAKE_SOURCE_DIR}/src/*.h)
set(TAVREL_WINDOW_CLASS "")
foreach(_h ${_guard_headers})
  file(STRINGS ${_h} _line REGEX "instance_guard_name = \"[^\"]+\"")
  if(_line)
    string(REGEX REPLACE ".*instance_guard_name = \"([^\"]+)\".*" "\\1" TAVREL_WINDOW_CLASS "${_line}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_h})
    break()
  endif()
endforeach()
if(NOT TAVREL_WINDOW_CLASS)
  message(FATAL_ERROR "instance_guard_name not found under src/: the desktop entry needs the window's class")
endif()

set(_pkg ${CMAKE_SOURCE_DIR}/packaging/linux)
set(_out ${CMAKE_BINARY_DIR}/packaging)
configure_file(${_pkg}/tavrel.desktop.in ${_out}/tavrel.desktop @ONLY)
configure_file(${_pkg}/org.tavrel.tavrel.metainfo.xml.in ${_out}/org.tavrel.tavrel.metainfo.xml @ONLY)
configure_file(${_pkg}/changelog.Debian ${_out}/changelog.Debian @ONLY)
set(TAVREL_DESKTOP_ENTRY ${_out}/tavrel.desktop CACHE INTERNAL "")

# The changelog goes compressed without a time stamp, as Debian wants it.
find_program(TAVREL_GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${_out}/changelog.Debian.gz
  COMMAND ${TAVREL_GZIP} -n -9 -c ${_out}/changelog.Debian > ${_out}/changelog.Debian.gz
  DEPENDS ${_out}/changelog.Debian
  COMMENT "Compressing the Debian changelog")
# The manual page is made from the --help text itself (make_man_page.cpp).
add_executable(make_man_page ${_pkg}/make_man_page.cpp)
target_link_libraries(make_man_page PRIVATE tavrel_common)
add_custom_command(
  OUTPUT ${_out}/tavrel.1.gz
  COMMAND make_man_page ${TAVREL_RELEASE_DATE} > ${_out}/tavrel.1
  COMMAND ${TAVREL_GZIP} -n -9 -c ${_out}/tavrel.1 > ${_out}/tavrel.1.gz
  DEPENDS make_man_page
  COMMENT "Writing the manual page")
add_custom_target(tavrel_package_files DEPENDS ${_out}/changelog.Debian.gz ${_out}/tavrel.1.gz tavrel_icon_pngs)
# Whatever builds the program builds everything its install needs.
add_dependencies(tavrel tavrel_package_files)

# Directories made by the install are world-readable whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS tavrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A program installed by hand carries no debug data either, as the
# package's does: 24 MB of it in a Debug build. An explicit
# `cmake --install --strip` strips it as well, which is harmless twice.
if(CMAKE_STRIP)
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tavrel\")")
endif()
# The web processes' extension, where the program looks for it from bin/
# (src/platform/gtk/page_extension/page_messages.h).
install(TARGETS tavrel_page_extension LIBRARY DESTINATION lib/tavrel/web-extensions
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(CMAKE_STRIP)
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/tavrel/web-extensions/libtavrel-page.so\")")
endif()
install(FILES ${_out}/tavrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_out}/tavrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_out}/org.tavrel.tavrel.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(_size ${TAVREL_ICON_SIZES})
  install(FILES ${TAVREL_ICON_DIR}/${_size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps
          RENAME tavrel.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/assets/pictures/tavrel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_pkg}/copyright ${_out}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavrel)

# --- the Debian package ---------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VENDOR "Tavrel developers")
set(CPACK_PACKAGE_CONTACT "${TAVREL_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TAVREL_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVREL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TAVREL_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries it links come from dpkg-shlibdeps; the engine's sandbox and
# the faces for the window's Chinese texts are recommended beside them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bubblewrap, xdg-dbus-proxy, fonts-noto-cjk, xdg-utils")
# sensible-browser and x-www-browser can start it, as they can any browser
# the system has; the alternative's priority stays below the big browsers'.
set(CPACK_DEBIAN_PACKAGE_PROVIDES "www-browser")
set(TAVREL_ALTERNATIVE_PRIORITY 30)
configure_file(${_pkg}/postinst.in ${_out}/debian/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${_pkg}/prerm.in ${_out}/debian/prerm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${_out}/debian/postinst;${_out}/debian/prerm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tabbed web browser with a window of its own
Tavrel shows web pages in tabs, each on the WebKitGTK engine, inside a
window it draws itself: a title bar and toolbar, an address box that takes
addresses and search words, a tab strip above or below the page and a
settings dialog that makes it the desktop's default browser.")
include(CPack)

if(TAVREL_TESTS)
  enable_testing()
  find_program(TAVREL_DESKTOP_FILE_VALIDATE desktop-file-validate)
  find_program(TAVREL_APPSTREAMCLI appstreamcli)
  if(TAVREL_DESKTOP_FILE_VALIDATE AND TAVREL_APPSTREAMCLI)
    add_test(NAME install.files
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/check_install.sh
                     ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} ${TAVREL_ICON_SIZES})
    set_tests_properties(install.files PROPERTIES LABELS install)
  endif()
  find_program(TAVREL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(TAVREL_DPKG_SHLIBDEPS)
    add_test(NAME install.package
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/check_package.sh
                     ${CMAKE_BINARY_DIR} ${PROJECT_VERSION} ${TAVREL_ICON_SIZES})
    set_tests_properties(install.package PROPERTIES LABELS "install;package" TIMEOUT 300)
  endif()
endif()
