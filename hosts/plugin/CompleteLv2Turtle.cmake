# JUCE describes the plug-in with doap properties (name, maintainer, release)
# without saying that it is a doap:Project, which those properties require;
# the LV2 validator rejects the bundle without this. JUCE also names no plug-in
# class, so hosts would list it as a generic plug-in: it is a reverb.
file(READ "${TTL}" turtle)
string(REPLACE "\ta lv2:Plugin ;" "\ta lv2:Plugin ,\n\t\tlv2:ReverbPlugin ,\n\t\tdoap:Project ;" turtle "${turtle}")
file(WRITE "${TTL}" "${turtle}")
