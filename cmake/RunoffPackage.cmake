# The Debian package of the toolkit (cpack -G DEB in the build folder): everything that
# `cmake --install` installs (the programs and their man pages, the support library and the record
# layer with their headers and CMake package), under /usr.
set(CPACK_PACKAGE_NAME runoff-toolkit)
set(CPACK_PACKAGE_VENDOR "Runoff toolkit team")
set(CPACK_PACKAGE_CONTACT "Runoff toolkit team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "storm runoff curve calibration, fit reports, rain conversion and batch runs")
set(CPACK_PACKAGE_DESCRIPTION
  "rnftest calibrates a storm runoff curve from hourly hillslope rain and tests it against observed runoff events; rnfreport reports the fit of a run; pluvsum turns hourly rain into daily rain; rnfprep makes a ready-to-run hillslope folder (or an hourly rain file) from a rain gauge export or a public rain archive (NOAA, USGS NWIS, DWD); rnfbatch calibrates and judges many hillslopes from a site table. With the support library crop and the text record layer.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
find_program(RUNOFF_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(RUNOFF_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
