# The C host of docs/targets.md against bmpchecker: on test cards at every
# depth both write the same bytes; an input the module refuses gives exit 1
# and no output; an output that cannot be written gives exit 1.
#   cmake -DC_HOST=... -DBMPCHECKER=... -DBMPTOOL=... -DWORK_DIR=... -P CHostTest.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run expected)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code STREQUAL "${expected}")
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "${shown}: exit ${code}, expected ${expected}\n${out}${err}")
  endif()
endfunction()

foreach(bits 1 4 8 16 24 32)
  foreach(size 37x23 320x240)
    set(card card-${bits}-${size}.bmp)
    run(0 ${BMPTOOL} testcard ${card} --bits ${bits} --size ${size})
    run(0 ${BMPCHECKER} --quiet ${card} expected-${bits}-${size}.bmp)
    run(0 ${C_HOST} ${card} painted-${bits}-${size}.bmp)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files expected-${bits}-${size}.bmp
                            painted-${bits}-${size}.bmp
                    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE differ)
    if(differ)
      message(FATAL_ERROR "the C host and bmpchecker differ on ${card}")
    endif()
  endforeach()
endforeach()

file(WRITE ${WORK_DIR}/not-a-bmp.bmp "plain text")
run(1 ${C_HOST} not-a-bmp.bmp refused.bmp)
if(EXISTS ${WORK_DIR}/refused.bmp)
  message(FATAL_ERROR "a refused input left an output")
endif()
run(1 ${C_HOST} card-24-37x23.bmp missing-folder/out.bmp)
