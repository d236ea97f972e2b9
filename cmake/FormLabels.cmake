# Writes OUT, a C++ header with the text of every QLabel of the Qt Designer form FORM, by object
# name: inline constexpr building::FormLabel kFormLabels[] = {{"LGate", "IP-адрес шлюза"}, ...}.
# Run at build time (cmake -DFORM=... -DOUT=... -P FormLabels.cmake), so that a program showing
# the form's labels elsewhere reads them from the form without parsing it when it starts.
cmake_minimum_required(VERSION 3.21)
file(READ "${FORM}" form)
set(entries "")
set(rest "${form}")
set(marker "<widget class=\"QLabel\" name=\"")
# At most as many labels as a form may sensibly hold.
foreach(_ RANGE 10000)
    string(FIND "${rest}" "${marker}" at)
    if(at EQUAL -1)
        break()
    endif()
    string(LENGTH "${marker}" skip)
    math(EXPR at "${at} + ${skip}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
    string(FIND "${rest}" "\"" end)
    string(SUBSTRING "${rest}" 0 ${end} name)
    # The label's own text: its first text property before the label's element ends.
    string(FIND "${rest}" "</widget>" close)
    string(SUBSTRING "${rest}" 0 ${close} body)
    string(FIND "${body}" "<property name=\"text\">" property)
    if(property EQUAL -1)
        continue()
    endif()
    string(SUBSTRING "${body}" ${property} -1 body)
    string(FIND "${body}" "<string" open)
    string(SUBSTRING "${body}" ${open} -1 body)
    string(FIND "${body}" ">" open)
    math(EXPR open "${open} + 1")
    string(SUBSTRING "${body}" ${open} -1 body)
    string(FIND "${body}" "</string>" stop)
    string(SUBSTRING "${body}" 0 ${stop} text)
    # XML's escapes undone, then the C++ string's made.
    string(REPLACE "&lt;" "<" text "${text}")
    string(REPLACE "&gt;" ">" text "${text}")
    string(REPLACE "&quot;" "\"" text "${text}")
    string(REPLACE "&apos;" "'" text "${text}")
    string(REPLACE "&amp;" "&" text "${text}")
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    string(APPEND entries "    {\"${name}\", \"${text}\"},\n")
endforeach()
file(WRITE "${OUT}.new" "// Made from ${FORM} at build time: the text of every label of the form, by object name.
#pragma once

namespace building {

struct FormLabel {
    const char* name;
    const char* text;  // UTF-8
};

inline constexpr FormLabel kFormLabels[] = {
${entries}};

}  // namespace building
")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
