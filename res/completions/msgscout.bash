# bash completion for msgscout. Installed as
# share/bash-completion/completions/msgscout; bash-completion loads it the
# first time msgscout is completed. Plain bash: it needs none of
# bash-completion's helpers.

# Every option, one line each: its long name, its short letter or -, and what
# its value is: - for none, NAME for a window class, FILE for a file name,
# TEXT for anything else. Adding an option is adding its line.
_msgscout_options='
--all           -a  -
--decimal       -d  -
--list          -l  -
--name          -n  -
--json          -   -
--verbose       -v  -
--help          -h  -
--version       -   -
--class         -c  NAME
--notification  -N  -
--decode        -x  -
--win16         -   -
--annotate      -   -
--names         -   FILE
--conditions    -   -
--no-index      -   -
--forget-index  -   -
--included-only -   -
'
# Coming with the branches that add them: --notification, --decode and
# --win16 (what a message means), --annotate and --names (the trace
# annotator), --conditions, --no-index, --forget-index and --included-only
# (the header index). --class is read today and documented with its branch.

# What option $1 (a long name or a short letter) takes: -, NAME, FILE or TEXT;
# nothing when it is no option of ours.
_msgscout_value_of() {
    local long short value
    while read -r long short value; do
        [ -n "$long" ] || continue
        if [ "$1" = "$long" ] || [ "$1" = "$short" ]; then
            echo "$value"
            return
        fi
    done <<<"$_msgscout_options"
}

_msgscout() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # Operands only after --.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [ "${COMP_WORDS[i]}" = "--" ] && return 0
    done

    # The value of the option before, or after its '='.
    local option=$prev value=$cur
    if [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        value=${cur#*=}
    elif [[ $cur == -* ]]; then
        option=
    fi
    case $(_msgscout_value_of "$option") in
    NAME)
        # The classes the program knows, where it can list them.
        local classes
        classes=$(msgscout --class help 2>/dev/null | awk 'NF { print $1 }')
        mapfile -t COMPREPLY < <(compgen -W "$classes" -- "$value")
        return 0
        ;;
    FILE)
        mapfile -t COMPREPLY < <(compgen -f -- "$value")
        compopt -o filenames 2>/dev/null
        return 0
        ;;
    TEXT)
        return 0
        ;;
    esac

    # --annotate reads the files given as operands.
    if [[ $cur != -* ]]; then
        for ((i = 1; i < COMP_CWORD; i++)); do
            if [ "${COMP_WORDS[i]}" = "--annotate" ]; then
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
                compopt -o filenames 2>/dev/null
                return 0
            fi
        done
    fi

    if [[ $cur == -* ]]; then
        local words='' long short rest
        while read -r long short rest; do
            [ -n "$long" ] || continue
            words+=" $long"
            [ "$short" != - ] && words+=" $short"
        done <<<"$_msgscout_options"
        mapfile -t COMPREPLY < <(compgen -W "$words --" -- "$cur")
    fi
    return 0
}
complete -F _msgscout msgscout
