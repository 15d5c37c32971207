# `make deb`: a Debian package of everything `make install` puts in place, built by CPack.

# The changelog's newest entry names the version the package says it is; they must agree.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^marquelle \\(([^)]*)\\) " OR NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog starts with \"${newest}\"; its newest entry must be "
                      "version ${PROJECT_VERSION}, the project's")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marquelle)
set(CPACK_PACKAGE_VENDOR Quorvale)
set(CPACK_PACKAGE_CONTACT "Quorvale <packages@quorvale.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stamp a line of text into a batch of JPEG photos")
set(CPACK_PACKAGE_DESCRIPTION
    "Marquelle stamps a line of text, such as a copyright notice or a name, into\n"
    "a whole batch of JPEG photos at once, with a chosen font, opacity and\n"
    "position and an optional translucent box and border. Each photo keeps its\n"
    "EXIF, XMP, ICC, IPTC and comment sections byte for byte, and is never left\n"
    "half written.\n"
    "\n"
    "The package holds the five-page wizard with its live preview (marquelle)\n"
    "and marquelle-cli, which stamps the same way from scripts.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.quorvale.example/)
# The libraries the programs link come from dpkg-shlibdeps (a font comes with fontconfig's own
# dependencies). Qt's X11 platform plugin loads libXcursor by name, for the cursor theme, without
# linking it or its package depending on it. Recommended: the faces metric-compatible with the
# classic interface fonts, and the desktop's opener of the help document and the maker's site
# (without it the wizard shows the help in its own window); suggested: Qt's translations of its
# standard buttons.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxcursor1")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-translations-l10n")

include(CPack)
