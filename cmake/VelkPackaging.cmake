# Debian packages of the toolkit, one per install component:
#
#   velk         (runtime)      libvelk.so.N, the programs with their desktop
#                               entries, icons, manual pages and velkctl's bash
#                               completion, and the emulator
#   libvelk-dev  (development)  velk_api.h, velk_version.h, the libvelk.so link,
#                               velk.pc and the CMake package
#
#   cpack -G DEB            (in the build tree; the packages land there)
#
# Dependencies on system libraries are found from the binaries
# (dpkg-shlibdeps); the library's own shlibs file and ldconfig trigger come
# with the runtime package. Install the build with the prefix /usr
# (CMAKE_INSTALL_PREFIX=/usr when configuring) for Debian's multiarch
# library directory; the packages install under /usr either way.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velk toolkit maintainers <velk@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Each package's description below begins with its own summary line. CPack
# would put this project-wide summary before it unless the summary is left
# at CPack's own default, which is what this is.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")

set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME velk)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "VELK timing board toolkit: library, programs and emulated board
The board access library libvelk, with velkctl, which carries out every board
operation from the command line (text or JSON, exit statuses for scripts),
the velkpanel control utility, the syncwright host clock synchronizer, and
velk-emulator, an emulated board for trying all of it without the card.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvelk-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "velk (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "VELK timing board toolkit: development files
The C header velk_api.h of the board access library, its pkg-config file
velk.pc and its CMake package (find_package(Velk), target Velk::velk).")

include(CPack)
