# Installs the build (MODE=install: `cmake --install` into WORK_DIR/prefix; MODE=package: `cpack -G
# DEB`, then the package unpacked into WORK_DIR/root) and checks what the user gets.
#   cmake -DMODE=install|package -DBUILD_DIR=... -DWORK_DIR=... -DPROGRAMS=a;b -DMAN_PAGES=a;b
#         -DVERSION=... [-DCPACK=... -DDPKG_DEB=...] -P check.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_step.cmake)

if(MODE STREQUAL "install")
  set(prefix ${WORK_DIR}/prefix)
  run_step("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
else()
  run_step("cpack" ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
  file(GLOB debs ${WORK_DIR}/*.deb)
  list(LENGTH debs n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "cpack made ${n} packages in ${WORK_DIR}: ${debs}")
  endif()
  run_step("dpkg-deb --extract" ${DPKG_DEB} --extract ${debs} ${WORK_DIR}/root)
  execute_process(COMMAND ${DPKG_DEB} --field ${debs} Package Version OUTPUT_VARIABLE fields)
  if(NOT fields MATCHES "Package: runoff-toolkit\nVersion: ${VERSION}")
    message(FATAL_ERROR "the package's fields are:\n${fields}")
  endif()
  set(prefix ${WORK_DIR}/root/usr)
endif()

set(wanted include/crop/Date.h include/records/io.h include/records/cli.h)
foreach(p IN LISTS PROGRAMS)
  list(APPEND wanted bin/${p})
endforeach()
foreach(p IN LISTS MAN_PAGES)
  list(APPEND wanted share/man/man1/${p}.1)
endforeach()
foreach(f IN LISTS wanted)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "${MODE}: ${f} is missing under ${prefix}")
  endif()
endforeach()
# The record layer's own headers stay in the source tree: only its interface is installed.
foreach(f unit_table.h filebuf.h streams.h hour_blocks.h output.h threads.h side_by_side.h)
  if(EXISTS ${prefix}/include/records/${f})
    message(FATAL_ERROR "${MODE}: include/records/${f}, a header of the record layer's own, is installed")
  endif()
endforeach()
file(GLOB_RECURSE libs ${prefix}/*/libcrop.a)
file(GLOB_RECURSE config ${prefix}/*/cropConfig.cmake)
if(NOT libs OR NOT config)
  message(FATAL_ERROR "${MODE}: the library or its CMake package is missing under ${prefix}")
endif()

# The installed program runs from where it was installed.
execute_process(COMMAND ${prefix}/bin/rnftest --version WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "rnftest ${VERSION}\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed rnftest --version: status ${rc}, output [${out}], errors [${err}]")
endif()
message(STATUS "${MODE}: every program, man page and library file is in place; rnftest --version ran")
