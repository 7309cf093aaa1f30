# Corrects the Turtle that JUCE 7.0.5's LV2 helper writes into a plug-in bundle, so that it
# states only what the LV2 specifications allow (sord_validate against their data finds
# nothing) and names the maintainer's mail address as a mailto: IRI rather than a path
# inside the bundle. Run after the helper: cmake -DBUNDLE=<Name.lv2> -DURI=<plug-in URI> -P
#
# Every correction names the exact text it replaces and fails the build when that text is
# missing, so that a JUCE whose output changed is looked at rather than patched blindly.

if(NOT BUNDLE OR NOT URI)
    message(FATAL_ERROR "FixLv2Turtle: BUNDLE and URI are required")
endif()

function(kandrel_turtle_replace file old new)
    file(READ "${BUNDLE}/${file}" text)
    string(FIND "${text}" "${old}" at)

    if(at EQUAL -1)
        message(FATAL_ERROR "FixLv2Turtle: ${file} no longer holds the text to correct:\n${old}")
    endif()

    string(REPLACE "${old}" "${new}" text "${text}")
    file(WRITE "${BUNDLE}/${file}" "${text}")
endfunction()

# doap:maintainer and doap:release apply to a doap:Project, which validators do not infer
# from lv2:Plugin.
kandrel_turtle_replace(dsp.ttl "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , doap:Project ;\n")

# A bare address is a relative IRI: hosts would read it as a file in the bundle.
kandrel_turtle_replace(dsp.ttl "foaf:mbox <support@" "foaf:mbox <mailto:support@")

# lv2:portProperty describes ports only; on a patch parameter it is invalid. Hosts still
# offer such a parameter's values from its lv2:scalePoint list.
kandrel_turtle_replace(dsp.ttl "\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n" "")
kandrel_turtle_replace(dsp.ttl "\tlv2:portProperty lv2:enumeration ;\n" "")

# ui:noUserResize is a feature and opts:interface extension data, not the other way round;
# each is already listed where it belongs.
kandrel_turtle_replace(ui.ttl "\t\tui:idleInterface ,\n\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;"
                              "\t\tui:idleInterface ,\n\t\topts:interface ,\n\t\tui:resize ;")
kandrel_turtle_replace(ui.ttl "\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options ;"
                              "\t\tui:noUserResize ,\n\t\topts:options ;")

# The program preset stores the program number under a property that nothing defines.
file(APPEND "${BUNDLE}/manifest.ttl"
    "\n<${URI}:Program>\n"
    "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
    "\trdfs:label \"program\" ;\n"
    "\trdfs:comment \"The index of the plug-in program a preset selects.\" ;\n"
    "\trdfs:range xsd:int .\n")
