# Runs the real program in a fresh game folder with no window system available: it must start, log
# and end with status 0.
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${ZELK} console=true WORKING_DIRECTORY ${WORKDIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zelk exited with ${result}: ${out} ${err}")
endif()
if(NOT EXISTS ${WORKDIR}/log.txt)
  message(FATAL_ERROR "zelk wrote no log.txt")
endif()
file(READ ${WORKDIR}/log.txt log)
message(STATUS "log.txt:\n${log}")
if(log STREQUAL "")
  message(FATAL_ERROR "log.txt is empty")
endif()
