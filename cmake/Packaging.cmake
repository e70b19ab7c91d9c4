# The Debian package: "cpack -G DEB" in the build directory makes
# valvegear_<version>_<arch>.deb from the install rules, with its
# dependencies found by dpkg-shlibdeps from the program's libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME valvegear)
set(CPACK_PACKAGE_VENDOR "The valvegear developers")
set(CPACK_PACKAGE_CONTACT "The valvegear developers <valvegear@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated valve gear of a steam locomotive")
set(CPACK_PACKAGE_DESCRIPTION
    "Valve Gear draws, in a flat side view, the drive and the expansion-link
valve gear of one side of a steam locomotive with three coupled wheels and
animates them. The reverser moves from full gear backward through mid gear
to full gear forward; crank-angle presets, speed, pause, pan, zoom and full
screen are on the mouse and on the keyboard, and command-line flags start
the window at a chosen state.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://valvegear.github.io/ValveGear/")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian keeps manual pages compressed; "cmake --install" leaves them plain.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/CompressManPages.cmake)

include(CPack)
