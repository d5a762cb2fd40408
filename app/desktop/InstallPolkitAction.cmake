# Installs the polkit action below DESTDIR, or says how to put it there when the folder cannot
# be written; the install goes on either way. Set by the install code before it:
# CORVANE_POLKIT_POLICY_DIR (where polkitd reads actions) and CORVANE_POLKIT_POLICY (the file).
set(policy_dir "$ENV{DESTDIR}${CORVANE_POLKIT_POLICY_DIR}")
set(target "${policy_dir}/com.corvane.terminal.policy")
execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "${policy_dir}"
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
if(NOT failed)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${CORVANE_POLKIT_POLICY}" "${target}"
        RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
endif()
if(failed)
    message(NOTICE "The polkit action could not be written to ${policy_dir}, so shortcuts marked to ask "
        "first are refused until it is there. Install it as root:\n"
        "  sudo install -D -m 644 '${CORVANE_POLKIT_POLICY}' '${target}'")
else()
    message(STATUS "Installing: ${target}")
endif()
