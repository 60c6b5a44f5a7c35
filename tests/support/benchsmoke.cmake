# cmake -DBENCH=<zelkra-bench> -P benchsmoke.cmake
# The benchmark's usage, and short sections measured to their table.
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
# The BASIC interpreter beside its peers, in short runs: each program's row
# must come, whether or not the build is fast enough for the targets.
execute_process(COMMAND ${BENCH} --section basic --brief RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT (rc EQUAL 0 OR rc EQUAL 1) OR NOT out MATCHES "basic loop" OR NOT out MATCHES "basic strings"
   OR NOT out MATCHES "basic gosub" OR out MATCHES "basic [a-z]+: ours  *failed")
  message(FATAL_ERROR "zelkra-bench --section basic --brief: exit ${rc}\n${out}${err}")
endif()
message(STATUS "${out}")
execute_process(COMMAND ${BENCH} --section nosuchsection RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "zelkra-bench --section nosuchsection was taken\n${out}${err}")
endif()
