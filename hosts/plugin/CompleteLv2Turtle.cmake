# JUCE describes the plug-in with doap properties (name, maintainer, release)
# without saying that it is a doap:Project, which those properties require;
# the LV2 validator rejects the bundle without this. JUCE also names no plug-in
# class, so hosts would list it as a generic plug-in: it is a reverb.
file(READ "${TTL}" turtle)
string(REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin ,\n\t\tlv2:ReverbPlugin ,\n\t\tdoap:Project ;" turtle "${turtle}")

# The free host indices (catalog switches and gaps: no name, no target) stay
# defined so that every index and symbol keeps its meaning, but hosts are not
# offered them: a generic editor would show each as a blank row. (Turtle's
# ";" is CMake's list separator, so the search runs on a copy without it.)
string(REPLACE ";" "|" searchable "${turtle}")
string(REGEX MATCHALL "plug:p[0-9]+\n\ta lv2:Parameter \\|\n\trdfs:label \"\" \\|" freeDefinitions "${searchable}")
set(free "")
foreach(definition IN LISTS freeDefinitions)
    string(REGEX MATCH "^plug:p[0-9]+" name "${definition}")
    list(APPEND free "${name}")
endforeach()

foreach(header writable readable)
    string(FIND "${turtle}" "\tpatch:${header}\n" start)
    if(start LESS 0)
        message(FATAL_ERROR "${TTL} lists no patch:${header} parameters")
    endif()
    string(SUBSTRING "${turtle}" ${start} -1 rest)
    string(FIND "${rest}" " ;\n" length)
    string(SUBSTRING "${rest}" 0 ${length} offered)
    string(REGEX MATCHALL "plug:p[0-9]+" entries "${offered}")
    if(free)
        list(REMOVE_ITEM entries ${free})
    endif()
    list(JOIN entries " ,\n\t\t" joined)
    string(REPLACE "${offered}" "\tpatch:${header}\n\t\t${joined}" turtle "${turtle}")
endforeach()

file(WRITE "${TTL}" "${turtle}")
