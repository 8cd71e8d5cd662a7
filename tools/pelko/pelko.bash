# bash completion for pelko.  Commands, options and arguments are read from
# the tool's own help, so they never drift from it; SECTION and ENTRY
# complete with the names found in the FILE given before them.

# Prints WORD with the quotes and backslashes a user typed removed.
_pelko_unquote() {
    local word=$1
    if [[ $word == \'*\' || $word == \"*\" ]]; then
        word=${word:1:${#word}-2}
    else
        word=${word//\\/}
    fi
    [[ $word == "~/"* ]] && word=$HOME/${word:2}
    printf '%s' "$word"
}

# Adds each line of its input that starts with $cur to COMPREPLY, quoted.
_pelko_reply_lines() {
    local line
    while IFS= read -r line; do
        [[ $line == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
    done
}

_pelko() {
    local tool=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]}
    local cmd="" word i dashes=0 option="" usage="" valued=" "
    local -a args=()
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -* ]] || { cmd=${COMP_WORDS[i]}; break; }
    done
    if [[ -n $cmd ]]; then
        # The command's usage line names its options; those given as
        # [--name=VALUE] take a value.
        usage=$("$tool" "$cmd" --help 2>/dev/null | sed -n 's/^Usage: //p')
        for word in $usage; do
            [[ $word == \[--*=* ]] || continue
            word=${word#[}
            valued+="${word%%=*} "
        done
    fi
    cmd=""
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -n $option ]]; then
            # The value of an option; bash splits --format=X at the "=".
            [[ $word == = ]] || option=""
            continue
        fi
        if [[ -z $cmd ]]; then
            [[ $word == -* ]] || cmd=$word
        elif ((!dashes && ${#args[@]} == 0)) && [[ $word == -- ]]; then
            dashes=1
        elif ((!dashes && ${#args[@]} == 0)) && [[ $valued == *" $word "* ]]; then
            option=$word
        elif ((!dashes && ${#args[@]} == 0)) && [[ $word == -* ]]; then
            :
        else
            # Once the arguments have begun, every word is one.
            args+=("$(_pelko_unquote "$word")")
        fi
    done
    [[ $option == --format ]] && COMPREPLY=($(compgen -W "lines ini json sh" -- "$cur"))
    if [[ $option == --dialect ]]; then
        # The names the option's help lists: "...: profile, python, ..., or auto".
        word=$("$tool" dialect --help 2>/dev/null | sed -n 's/.*read and written by: \(.*\), or auto.*/\1 auto/p')
        COMPREPLY=($(compgen -W "${word//,/}" -- "$cur"))
    fi
    [[ -n $option ]] && return 0

    if [[ -z $cmd ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
        else
            _pelko_reply_lines < <("$tool" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\).*/\1/p')
        fi
        return 0
    fi

    if ((!dashes && ${#args[@]} == 0)) && [[ $cur == -* ]]; then
        local options="--help --" o
        for word in $usage; do
            [[ $word == \[-* && $word != "[--]" ]] || continue
            o=${word#[}
            o=${o%]}
            o=${o%%=*}
            options+=" ${o//|/ }"  # [-z|--null]: both spellings
        done
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi
    local -a names=()
    for word in ${usage#*\[--\]}; do
        word=${word#[}
        word=${word%]}
        names+=("${word%...}")
    done
    local name=${names[${#args[@]}]:-${names[${#names[@]} - 1]}}
    case $name in
    FILE | EDITS | ARG)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        ;;
    SECTION)
        _pelko_reply_lines < <("$tool" sections -- "${args[0]}" 2>/dev/null)
        ;;
    ENTRY)
        _pelko_reply_lines < <("$tool" entries -- "${args[0]}" "${args[1]}" 2>/dev/null)
        ;;
    EXPORT)
        _pelko_reply_lines < <("$tool" call --help 2>/dev/null | sed -n '/^Exports:/,/^$/s/^  \([A-Z_]*\).*/\1/p')
        ;;
    esac
    return 0
}

complete -F _pelko pelko
