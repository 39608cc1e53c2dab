# run_step(<what> <command> [args...]): runs the command, and fails the script with its status, its
# output and its errors when it does not succeed. For the test scripts run with cmake -P.
function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
endfunction()
