# Prints the CTest numbers (comma-separated) of the tests whose program exists in a build
# folder where only some targets were built, leaving out the host tests, which load the
# plug-in binaries into real hosts and belong to the normal build.
#   cmake -DTESTS_JSON=<output of ctest --show-only=json-v1> -P RunnableTests.cmake
file (READ ${TESTS_JSON} json)
string (JSON count LENGTH "${json}" tests)
set (numbers "")
if (count GREATER 0)
    math (EXPR last "${count} - 1")
    foreach (i RANGE ${last})
        string (JSON program ERROR_VARIABLE noCommand GET "${json}" tests ${i} command 0)
        if (noCommand OR NOT EXISTS "${program}" OR program MATCHES "/Tests/Hosts/")
            continue()
        endif()
        math (EXPR number "${i} + 1")
        list (APPEND numbers ${number})
    endforeach()
endif()
list (JOIN numbers "," text)
execute_process (COMMAND ${CMAKE_COMMAND} -E echo "${text}")
