# Corrects the Turtle that JUCE 7.0.5's LV2 helper writes into a plug-in bundle, so that it
# states only what the LV2 vocabularies allow (sord_validate against their data finds
# nothing) and names the maintainer's mail address as a mailto: IRI rather than a path
# inside the bundle, and makes the MIDI output port large enough for every event the
# plug-in may send in one block. Run after the helper:
#   cmake -DBUNDLE=<Name.lv2> -DURI=<plug-in URI> -DMAX_EVENTS=<events per block>
#         -DCONTROL_PORT=<index of the control input the entry point rewrites> -P
#
# Every correction names the exact text it replaces and fails the build when that text is
# missing, so that a JUCE whose output changed is looked at rather than patched blindly.

if(NOT BUNDLE OR NOT URI OR NOT MAX_EVENTS OR CONTROL_PORT STREQUAL "")
    message(FATAL_ERROR "FixLv2Turtle: BUNDLE, URI, MAX_EVENTS and CONTROL_PORT are required")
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

# The bundle's entry point (src/plugin/lv2/Lv2Descriptor.cpp) rewrites the control input
# at a fixed index; the plug-in's ports must still put it there.
file(READ "${BUNDLE}/dsp.ttl" text)
string(FIND "${text}" "\t\tlv2:designation lv2:control ;\n\t\tlv2:index ${CONTROL_PORT} ;\n\t\tlv2:symbol \"in\" ;" at)
if(at EQUAL -1)
    message(FATAL_ERROR "FixLv2Turtle: the control input is no longer port ${CONTROL_PORT}; change lv2ControlPortIndex")
endif()

# A MIDI effect: hosts list the plug-in among MIDI plug-ins, not as a generic one.
kandrel_turtle_replace(dsp.ttl "\ta lv2:Plugin ;\n\tdoap:name" "\ta lv2:Plugin , lv2:MIDIPlugin ;\n\tdoap:name")

# loadSaveState only tells the plug-in's own editor that a load or a restore happened:
# hosts neither show nor set it. (LV2 has no word for a parameter a host may set but not
# automate, so the others stay writable.)
kandrel_turtle_replace(dsp.ttl "\tpatch:writable\n\t\tplug:loadSaveState ,\n" "\tpatch:writable\n")
kandrel_turtle_replace(dsp.ttl "\tpatch:readable\n\t\tplug:loadSaveState ,\n" "\tpatch:readable\n")

# doap:maintainer and doap:release describe a doap:Project, which an lv2:Plugin is not:
# they move to the plug-in's lv2:project, where hosts (lilv) look for the maintainer too.
# Typing the plug-in itself as a project instead would make hosts file it as one.
kandrel_turtle_replace(dsp.ttl "\tdoap:maintainer [\n" "\tlv2:project [\n\t\ta doap:Project ;\n\t\tdoap:name \"Kandrel\" ;\n\tdoap:maintainer [\n")
kandrel_turtle_replace(dsp.ttl "\t] ;\n\tlv2:optionalFeature\n" "\t] ;\n\t] ;\n\tlv2:optionalFeature\n")

# A bare address is a relative IRI: hosts would read it as a file in the bundle.
kandrel_turtle_replace(dsp.ttl "foaf:mbox <support@" "foaf:mbox <mailto:support@")

# lv2:portProperty describes ports only; on a patch parameter it is invalid. Hosts still
# offer such a parameter's values from its lv2:scalePoint list.
kandrel_turtle_replace(dsp.ttl "\tlv2:portProperty lv2:enumeration , lv2:toggled ;\n" "")
kandrel_turtle_replace(dsp.ttl "\tlv2:portProperty lv2:enumeration ;\n" "")

# Scale points carry the parameter's own values (their labels), not the 0 to 1 position
# JUCE writes: hosts offer the points as values within the parameter's range.
file(READ "${BUNDLE}/dsp.ttl" text)
string(REGEX REPLACE "rdfs:label \"(-?[0-9.]+)\" ;\n\t\trdf:value [-0-9.e]+ ;" "rdfs:label \"\\1\" ;\n\t\trdf:value \\1 ;" text "${text}")
file(WRITE "${BUNDLE}/dsp.ttl" "${text}")

# The host sizes the output sequence by rsz:minimumSize, and JUCE asks for room for its
# parameter messages and 8 KiB more: some 390 MIDI events, after which its LV2 client drops
# the rest of the block unseen, note-offs included. The plug-in may send MAX_EVENTS, each
# a 16-byte event header and up to 8 bytes of MIDI.
file(READ "${BUNDLE}/dsp.ttl" text)
set(output_port "\t\ta lv2:OutputPort , atom:AtomPort ;\n\t\trsz:minimumSize ")
string(FIND "${text}" "${output_port}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "FixLv2Turtle: dsp.ttl no longer sizes the MIDI output port")
endif()
string(LENGTH "${output_port}" length)
math(EXPR at "${at} + ${length}")
string(SUBSTRING "${text}" ${at} 12 size)
string(REGEX MATCH "^[0-9]+" size "${size}")
math(EXPR new_size "${size} + ${MAX_EVENTS} * 24")
kandrel_turtle_replace(dsp.ttl "${output_port}${size} ;" "${output_port}${new_size} ;")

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
