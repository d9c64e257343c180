# Runs a command and checks its exit code and output, for tests that need more than CTest's
# pass/fail regular expressions (which ignore the exit code).
#   cmake -DCOMMAND="prog;arg;..." -DEXPECTED_EXIT=2 [-DSTDOUT_REGEX=...] [-DSTDERR_REGEX=...]
#         [-DSTDOUT_EMPTY=ON] -P check_exit.cmake
execute_process(COMMAND ${COMMAND}
    RESULT_VARIABLE exit_code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
message("--- stdout:\n${out}--- stderr:\n${err}---")
if(NOT "${exit_code}" STREQUAL "${EXPECTED_EXIT}")
    message(FATAL_ERROR "exit code ${exit_code}, expected ${EXPECTED_EXIT}")
endif()
if(DEFINED STDOUT_REGEX AND NOT out MATCHES "${STDOUT_REGEX}")
    message(FATAL_ERROR "stdout does not match: ${STDOUT_REGEX}")
endif()
if(DEFINED STDERR_REGEX AND NOT err MATCHES "${STDERR_REGEX}")
    message(FATAL_ERROR "stderr does not match: ${STDERR_REGEX}")
endif()
if(STDOUT_EMPTY AND NOT out STREQUAL "")
    message(FATAL_ERROR "stdout is not empty")
endif()
