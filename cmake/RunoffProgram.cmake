# The install rules of a program of the toolkit, one call in each program's folder:
#
#   runoff_program(<target> "<what it is, for the man page's NAME line>")
#
# links it statically when RUNOFF_STATIC is on (not with the sanitizers nor in the fuzz build, which
# need the dynamic runtime), so that a run on a small file costs little more than a process start (a
# program links only libraries that Debian ships as static archives); installs the program and, when
# Debian's help2man is present, a man page generated at build time from the program's own --help and
# --version. Every program so named is listed in the global
# property RUNOFF_PROGRAMS, which the front-door and install tests go through.
include_guard(GLOBAL)
include(GNUInstallDirs)

find_program(RUNOFF_HELP2MAN help2man)
if(NOT RUNOFF_HELP2MAN)
  message(STATUS "help2man not found: the programs are built and installed without man pages")
endif()

# Whether the programs are linked statically in this build (the install test checks that they are).
set(RUNOFF_STATIC_PROGRAMS OFF)
if(RUNOFF_STATIC AND NOT RUNOFF_SANITIZE AND NOT RUNOFF_FUZZ)
  set(RUNOFF_STATIC_PROGRAMS ON)
endif()

function(runoff_program target description)
  if(RUNOFF_STATIC_PROGRAMS)
    target_link_options(${target} PRIVATE -static)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
  set_property(GLOBAL APPEND PROPERTY RUNOFF_PROGRAMS ${target})
  if(RUNOFF_HELP2MAN)
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
    add_custom_command(OUTPUT ${page}
      COMMAND ${RUNOFF_HELP2MAN} --no-info --section=1 --name=${description} --output=${page}
              $<TARGET_FILE:${target}>
      DEPENDS ${target}
      COMMENT "Man page of ${target} from its --help"
      VERBATIM)
    add_custom_target(${target}_man ALL DEPENDS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT programs)
  endif()
endfunction()
