# cmake -DBENCH=<zelkra-bench> -P benchsmoke.cmake
# The benchmark's usage, and one short section measured to its table.
execute_process(COMMAND ${BENCH} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "sections:")
  message(FATAL_ERROR "zelkra-bench --help: exit ${rc}\n${out}${err}")
endif()
# Exit 1 says a target was missed: that is the benchmark's verdict on the
# machine's speed (a sanitized build misses them), not the smoke run's.
execute_process(COMMAND ${BENCH} --section typing RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT (rc EQUAL 0 OR rc EQUAL 1) OR NOT out MATCHES "measure[ ]+measured[ ]+target")
  message(FATAL_ERROR "zelkra-bench --section typing: exit ${rc}\n${out}${err}")
endif()
message(STATUS "${out}")
execute_process(COMMAND ${BENCH} --section nosuchsection RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "zelkra-bench --section nosuchsection was taken\n${out}${err}")
endif()
