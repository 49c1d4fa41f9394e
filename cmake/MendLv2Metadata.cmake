# Run as a script after JUCE's LV2 helper has written the bundle's dsp.ttl (cmake -P, with
# TTL, CHOICE_PARAMETERS and READ_ONLY_PARAMETERS set). It mends three things JUCE 7's LV2 wrapper
# writes, each checked: when the generated text is not what it expects, the build stops
# instead of installing a bundle that is half mended.
#
# - A choice of three or more entries is declared with its plain range (0 to n - 1) but with
#   scale points at normalised positions (0, 0.5, 1), so a host's drop-down picks the wrong
#   entry and cannot reach the last one. The scale points become the entries' plain values,
#   which is what the plug-in reads a host's value as; the saved value stays as it is.
# - Output parameters (the gain-reduction readings) are listed as writable; they become
#   readable only.
# - The maintainer's mail address is written as an empty address; it goes.

cmake_minimum_required (VERSION 3.22)

foreach (variable TTL CHOICE_PARAMETERS READ_ONLY_PARAMETERS)
    if (NOT DEFINED ${variable})
        message (FATAL_ERROR "MendLv2Metadata: ${variable} is not set")
    endif()
endforeach()

file (READ "${TTL}" ttl)

function (fail what)
    message (FATAL_ERROR "MendLv2Metadata: ${what} in ${TTL}; the LV2 wrapper's output has changed, so look at this step again")
endfunction()

# The text from `head` up to (not including) the first `tail` after it, into `out`.
function (statement head tail what out)
    string (FIND "${ttl}" "${head}" start)
    if (start LESS 0)
        fail ("no ${what}")
    endif()

    string (SUBSTRING "${ttl}" ${start} -1 rest)
    string (FIND "${rest}" "${tail}" length)
    if (length LESS 0)
        fail ("no end to the ${what}")
    endif()
    string (SUBSTRING "${rest}" 0 ${length} found)
    set (${out} "${found}" PARENT_SCOPE)
endfunction()

# Scale points of each choice at its plain values 0, 1, ... n - 1.
foreach (parameter ${CHOICE_PARAMETERS})
    statement ("plug:${parameter}\n\ta lv2:Parameter ;\n" " .\n" "parameter ${parameter}" block)

    if (NOT block MATCHES "\tlv2:minimum 0 ;\n\tlv2:maximum ([0-9]+)\t ;\n\tlv2:portProperty lv2:enumeration ;\n")
        fail ("no plain range and enumeration for ${parameter}")
    endif()
    set (maximum ${CMAKE_MATCH_1})

    # The wrapper writes entry i at i / maximum, in entry order.
    string (REGEX MATCHALL "rdf:value [^ ;\n]+" values "${block}")
    list (LENGTH values count)
    math (EXPR expectedCount "${maximum} + 1")
    list (GET values 0 first)
    list (GET values -1 last)
    if (NOT count EQUAL expectedCount OR NOT first STREQUAL "rdf:value 0" OR NOT last STREQUAL "rdf:value 1")
        fail ("scale points of ${parameter} other than ${expectedCount} normalised ones")
    endif()

    set (mended "")
    set (remaining "${block}")
    foreach (entry RANGE ${maximum})
        string (FIND "${remaining}" "rdf:value " at)
        string (SUBSTRING "${remaining}" 0 ${at} before)
        string (SUBSTRING "${remaining}" ${at} -1 remaining)
        string (FIND "${remaining}" " ;" valueEnd)
        string (SUBSTRING "${remaining}" ${valueEnd} -1 remaining)
        string (APPEND mended "${before}rdf:value ${entry}")
    endforeach()
    string (APPEND mended "${remaining}")

    string (REPLACE "${block}" "${mended}" ttl "${ttl}")
endforeach()

# Output parameters readable only.
statement ("\tpatch:writable\n" " ;\n" "patch:writable list" writable)
string (REPLACE "\tpatch:writable\n" "" entries "${writable}")
string (REPLACE " ,\n" ";" entries "${entries}")

foreach (parameter ${READ_ONLY_PARAMETERS})
    list (FIND entries "\t\tplug:${parameter}" found)
    if (found LESS 0)
        fail ("no writable ${parameter}")
    endif()
    list (REMOVE_AT entries ${found})
endforeach()

list (JOIN entries " ,\n" entries)
string (REPLACE "${writable} ;\n" "\tpatch:writable\n${entries} ;\n" ttl "${ttl}")

# No empty mail address.
set (emptyMail "\t\tfoaf:mbox <> ;\n")
string (FIND "${ttl}" "${emptyMail}" mailAt)
if (mailAt LESS 0)
    fail ("no empty foaf:mbox")
endif()
string (REPLACE "${emptyMail}" "" ttl "${ttl}")

file (WRITE "${TTL}" "${ttl}")
