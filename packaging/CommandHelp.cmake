# Writes the help of every kandrel command as a help2man include file, so that the manual
# page carries each command's options. Run as: cmake -DKANDREL=PROGRAM -DOUTPUT=FILE -P CommandHelp.cmake
execute_process(COMMAND "${KANDREL}" --help OUTPUT_VARIABLE overview COMMAND_ERROR_IS_FATAL ANY)

# The command names are the first words of the lines indented by two in the block under
# "Commands:".
string(REGEX MATCH "\nCommands:\n([^\n]+\n)+" commands "${overview}")
string(REGEX MATCHALL "\n  [a-z][a-z-]*" names "${commands}")

set(text "[COMMANDS]\n")

foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    execute_process(COMMAND "${KANDREL}" "${name}" --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)

    # roff: backslashes printed as such, minus signs as minus signs, and no line taken for
    # a request.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REPLACE "-" "\\-" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    string(APPEND text ".SS \"${name}\"\n.nf\n${help}.fi\n")
endforeach()

file(WRITE "${OUTPUT}" "${text}")
