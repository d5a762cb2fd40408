# corvane_desktop_exec(OUT PROGRAM): PROGRAM as the Exec value of a desktop entry. A path with
# a reserved character is quoted, with ", `, $ and \ escaped inside the quotes and every
# backslash doubled again by the entry's string escaping; % is always doubled.
function(corvane_desktop_exec out program)
    if(program MATCHES "[\n\r\t]")
        message(FATAL_ERROR "The program path cannot stand in a desktop entry: ${program}")
    endif()
    set(value "${program}")
    if(value MATCHES "[^A-Za-z0-9/._+%,:=@-]")
        string(REPLACE "\\" "\\\\" value "${value}")
        string(REPLACE "\"" "\\\"" value "${value}")
        string(REPLACE "`" "\\`" value "${value}")
        string(REPLACE "$" "\\$" value "${value}")
        string(REPLACE "\\" "\\\\" value "${value}")
        set(value "\"${value}\"")
    endif()
    string(REPLACE "%" "%%" value "${value}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()
