# JUCE describes the plug-in with doap properties (name, maintainer, release)
# without saying that it is a doap:Project, which those properties require;
# the LV2 validator rejects the bundle without this. JUCE also names no plug-in
# class, so hosts would list it as a generic plug-in: it is a reverb.
file(READ "${TTL}" turtle)
string(REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin ,\n\t\tlv2:ReverbPlugin ,\n\t\tdoap:Project ;" turtle "${turtle}")

# The free host indices (catalog switches and gaps: no name, no target) keep
# their place, so that every index and symbol keeps its meaning, but they are
# no parameters: hosts are neither offered them nor told of them. (Turtle's
# ";" is CMake's list separator, so the search runs on a copy without it.)
string(REPLACE ";" "|" searchable "${turtle}")
string(REGEX MATCHALL "plug:p[0-9]+\n\ta lv2:Parameter \\|\n\trdfs:label \"\" \\|" freeDefinitions "${searchable}")
set(free "")
foreach(definition IN LISTS freeDefinitions)
    string(REGEX MATCH "^plug:p[0-9]+" name "${definition}")
    list(APPEND free "${name}")
endforeach()
string(REGEX REPLACE "\nplug:p[0-9]+\n\ta lv2:Parameter ;\n\trdfs:label \"\" ;\n(\t[^\n]*\n)+" "" turtle "${turtle}")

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
    list(LENGTH entries offeredCount)
    list(JOIN entries " ,\n\t\t" joined)
    string(REPLACE "${offered}" "\tpatch:${header}\n\t\t${joined}" turtle "${turtle}")
endforeach()

# The message ports must hold every value at once: the plug-in sends them all
# after instantiation, after a state restore and when the host asks. JUCE
# sizes them by its rule (72 bytes a value and 8192 more) over parameter
# objects, which this plug-in's index-based parameters are not.
math(EXPR messageBytes "${offeredCount} * 72 + 8192")
string(REGEX MATCHALL "rsz:minimumSize [0-9]+" sizes "${turtle}")
list(LENGTH sizes sizeCount)
if(NOT sizeCount EQUAL 2)
    message(FATAL_ERROR "${TTL} sizes ${sizeCount} message ports, not 2")
endif()
string(REGEX REPLACE "rsz:minimumSize [0-9]+" "rsz:minimumSize ${messageBytes}" turtle "${turtle}")

file(WRITE "${TTL}" "${turtle}")

# The editor sets its own size (its height with the preset drawer, its width
# with the browser) and tells the host through the host's resize feature;
# a user cannot drag it to another size. JUCE lists the resize and
# no-user-resize features as data of the editor, and its options interface
# as a feature it may use, which are neither (the LV2 validator rejects both).
get_filename_component(bundle "${TTL}" DIRECTORY)
set(uiTtl "${bundle}/ui.ttl")
file(READ "${uiTtl}" ui)
set(juceExtensionData "\tlv2:extensionData\n\t\tui:idleInterface ,\n\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n")
set(juceOptionalFeatures "\tlv2:optionalFeature\n\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options ;\n")
foreach(expected juceExtensionData juceOptionalFeatures)
    string(FIND "${ui}" "${${expected}}" found)
    if(found LESS 0)
        message(FATAL_ERROR "${uiTtl} lacks JUCE's ${expected}: the editor's description needs a new look")
    endif()
endforeach()
string(REPLACE "${juceExtensionData}" "\tlv2:extensionData\n\t\tui:idleInterface ,\n\t\topts:interface ;\n" ui "${ui}")
string(REPLACE "${juceOptionalFeatures}" "\tlv2:optionalFeature\n\t\tui:resize ,\n\t\tui:noUserResize ,\n\t\topts:options ;\n" ui "${ui}")
file(WRITE "${uiTtl}" "${ui}")

# Hosts decide whether a user may resize the editor's window from what they
# have read of the bundle, which may be the manifest alone (jalv reads no
# further): there the editor says too that it keeps its own size. A window
# the user may resize keeps its size when the editor shrinks.
set(manifestTtl "${bundle}/manifest.ttl")
file(READ "${manifestTtl}" manifest)
set(juceUiEntry "\ta ui:X11UI ;\n")
string(FIND "${manifest}" "${juceUiEntry}" found)
if(found LESS 0)
    message(FATAL_ERROR "${manifestTtl} lacks JUCE's editor entry")
endif()
string(REPLACE "${juceUiEntry}" "${juceUiEntry}\tlv2:optionalFeature ui:noUserResize ;\n" manifest "${manifest}")
file(WRITE "${manifestTtl}" "${manifest}")
