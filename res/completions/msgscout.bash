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

    # The value of the option before, or after its '='. Bash splits
    # --class=Rich into the words --class, = and Rich (= is one of
    # COMP_WORDBREAKS), and then completes the text after the = alone; where
    # = does not break words, the reply keeps the --class= before the value.
    local option=$prev value=$cur prefix=
    if [[ $cur == = && $prev == --* ]]; then
        value=
    elif [[ $prev == = && $COMP_CWORD -ge 2 && ${COMP_WORDS[COMP_CWORD - 2]} == --* ]]; then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        value=${cur#*=}
        prefix=$option=
    elif [[ $cur == -* ]]; then
        option=
    fi
    case $(_msgscout_value_of "$option") in
    NAME)
        # The classes the program knows, where it can list them, quoted for
        # the shell (#32770 would start a comment).
        local classes class
        classes=$(msgscout --class help 2>/dev/null | awk 'NF { print $1 }')
        mapfile -t COMPREPLY < <(compgen -W "$classes" -- "$value")
        for i in "${!COMPREPLY[@]}"; do
            printf -v class '%q' "${COMPREPLY[i]}"
            COMPREPLY[i]=$prefix$class
        done
        return 0
        ;;
    FILE)
        mapfile -t COMPREPLY < <(compgen -f -- "$value")
        [ -n "$prefix" ] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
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
