# Installs the library from the build tree into a scratch prefix, configures and builds the consumer
# project against that prefix, runs it and compares its console output.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DCXX_COMPILER=... -DBUILD_TYPE=...
#         -DSANITIZE=ON|OFF -P run.cmake
cmake_minimum_required(VERSION 3.20)

set(prefix ${WORK_DIR}/prefix)
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/../support/run_step.cmake)

run_step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component crop)

foreach(f include/crop/Date.h include/crop/Error.h include/crop/Global.h include/records/io.h)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "install: ${f} is missing under ${prefix}")
  endif()
endforeach()
file(GLOB_RECURSE config ${prefix}/cropConfig.cmake)
if(NOT config)
  message(FATAL_ERROR "install: no cropConfig.cmake under ${prefix}")
endif()

set(flags "")
if(SANITIZE)
  set(sanitize "-fsanitize=address,undefined -fno-sanitize-recover=all")
  list(APPEND flags "-DCMAKE_CXX_FLAGS=${sanitize}" "-DCMAKE_EXE_LINKER_FLAGS=${sanitize}")
endif()
run_step("configure" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -DCMAKE_PREFIX_PATH=${prefix}
         -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} ${flags})
run_step("build" ${CMAKE_COMMAND} --build ${build})

execute_process(COMMAND ${build}/crop_consumer RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "crop_consumer exited with ${rc}:\n${out}\n${err}")
endif()
set(expected
" yrdoy       98060
 day number       50873
 text 02-MAR-98
 * WARNING: consumer warning
 * Stack: 
 *   crop_consumer  

")
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "crop_consumer wrote:\n[${out}]\nexpected:\n[${expected}]")
endif()
message(STATUS "crop_consumer found the installed package and ran")
