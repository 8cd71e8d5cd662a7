#compdef pelko
# zsh completion for pelko.  Commands, options and arguments are read from
# the tool's own help, so they never drift from it; SECTION and ENTRY
# complete with the names found in the FILE given before them (read with
# -z, so any name comes through whole).

_pelko() {
    local tool=${words[1]} cmd="" word usage="" i dashes=0 skip=0
    local -a args valued
    for ((i = 2; i < CURRENT; i++)); do
        [[ ${words[i]} == -* ]] || { cmd=${words[i]}; break; }
    done
    if [[ -n $cmd ]]; then
        # The command's usage line names its options; those given as
        # [--name=VALUE] take a value.
        usage=$("$tool" "$cmd" --help 2>/dev/null | sed -n 's/^Usage: //p')
        for word in ${=usage}; do
            [[ $word == \[--*=* ]] && valued+=(${${word#\[}%%=*})
        done
    fi
    cmd=""
    for ((i = 2; i < CURRENT; i++)); do
        word=${words[i]}
        if ((skip)); then skip=0; continue; fi
        if [[ -z $cmd ]]; then
            [[ $word == -* ]] || cmd=$word
            continue
        fi
        if ((!dashes && ${#args} == 0)); then
            [[ $word == -- ]] && { dashes=1; continue; }
            ((${valued[(Ie)$word]})) && { skip=1; continue; }  # "--wait 5"
            [[ $word == -* ]] && continue
        fi
        # Once the arguments have begun, every word is one.
        args+=("${(Q)word}")
    done

    if [[ -z $cmd ]]; then
        if [[ $PREFIX == -* ]]; then
            compadd -- --help --version
        else
            local -a commands
            commands=(${(f)"$("$tool" --help 2>/dev/null |
                sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\)  *\(.*\)/\1:\2/p')"})
            _describe command commands
        fi
        return
    fi
    if ((!dashes && ${#args} == 0)) && [[ $PREFIX == -* ]]; then
        local -a plain with_value
        for word in ${=usage}; do
            [[ $word == \[-* && $word != "[--]" ]] || continue
            word=${${word#\[}%\]}
            if [[ $word == *=* ]]; then
                with_value+=(${word%%=*}=)
            else
                plain+=(${(s:|:)word})  # [-z|--null]: both spellings
            fi
        done
        compadd -- --help -- $plain
        compadd -S '' -- $with_value
        return
    fi
    local -a names
    for word in ${=usage#*\[--\]}; do
        word=${${word#\[}%\]}
        names+=(${word%...})
    done
    local name=${names[${#args} + 1]:-${names[-1]}}
    case $name in
    FILE | EDITS | ARG) _files ;;
    SECTION) compadd -- ${(0)"$("$tool" sections -z -- "${args[1]}" 2>/dev/null)"} ;;
    ENTRY) compadd -- ${(0)"$("$tool" entries -z -- "${args[1]}" "${args[2]}" 2>/dev/null)"} ;;
    EXPORT)
        compadd -- ${(f)"$("$tool" call --help 2>/dev/null | sed -n '/^Exports:/,/^$/s/^  \([A-Z_]*\).*/\1/p')"}
        ;;
    esac
}

_pelko "$@"
