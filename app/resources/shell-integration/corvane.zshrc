_corvane_hex() {
    printf '%s' "$1" | od -An -tx1 | tr -d ' \n'
}

_corvane_emit_context() {
    printf '\033]777;Corvane;context=%s,%s,%s,%s,%s\007' \
        "$(_corvane_hex "${PWD-}")" \
        "$(_corvane_hex "$(id -un 2>/dev/null)")" \
        "$(id -u 2>/dev/null)" \
        "$(_corvane_hex "$(hostname 2>/dev/null)")" \
        "$(_corvane_hex "${SHELL-}")"
}

if [[ -z "${CORVANE_DISABLE_SHELL_INTEGRATION-}" ]]; then
    _corvane_emit_start() {
        printf '\033]777;Corvane;start=%s\007' "$(_corvane_hex "$1")"
    }
    _corvane_preexec() {
        _corvane_emit_start "$1"
    }
    _corvane_precmd() {
        local _corvane_status=$?
        printf '\033]777;Corvane;end=%s\007' "$_corvane_status"
        _corvane_emit_context
        return $_corvane_status
    }
    typeset -ga preexec_functions precmd_functions
    preexec_functions=(_corvane_preexec ${preexec_functions:#_corvane_preexec})
    precmd_functions=(_corvane_precmd ${precmd_functions:#_corvane_precmd})
fi

_corvane_emit_context

if [[ -z "${CORVANE_DISABLE_SHELL_INTEGRATION-}" && -n "${CORVANE_PROFILE_PROMPT_STYLE-}" ]]; then
    setopt prompt_subst 2>/dev/null
    _corvane_git_branch() {
        git rev-parse --abbrev-ref HEAD 2>/dev/null
    }
    case "$CORVANE_PROFILE_PROMPT_STYLE" in
        minimal) PROMPT='%1~ ❯ ' ;;
        path) PROMPT='%n@%m %~ %# ' ;;
        git) PROMPT='%~ $(_corvane_git_branch)%# ' ;;
        twoLine) PROMPT='%~
%# ' ;;
        custom)
            if [[ -n "${CORVANE_PROFILE_CUSTOM_PROMPT-}" ]]; then
                PROMPT="$CORVANE_PROFILE_CUSTOM_PROMPT"
            fi
            ;;
    esac
fi
