# fish completion for pelko.  Commands, options and arguments are read from
# the tool's own help, so they never drift from it; SECTION and ENTRY
# complete with the names found in the FILE given before them (read with
# -z, so any name comes through whole).

function __pelko_complete
    set -l tokens (commandline -opc)
    set -l tool $tokens[1]
    set -l cur (commandline -ct)
    set -l cmd
    for word in $tokens[2..-1]
        string match -q -- '-*' $word; or begin
            set cmd $word
            break
        end
    end
    if test -z "$cmd"
        if string match -q -- '-*' $cur
            printf '%s\n' --help --version
        else
            $tool --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\)  *\(.*\)/\1\t\2/p'
        end
        return
    end
    # The command's usage line names its options; those given as
    # [--name=VALUE] take a value.
    set -l usage (string split ' ' -- ($tool $cmd --help 2>/dev/null | sed -n 's/^Usage: //p'))
    set -l valued (string match -r -- '^\[(--[a-z-]+)=' $usage | string match -- '--*')
    set -l args
    set -l dashes 0
    set -l skip 0
    set -l seen 0
    for word in $tokens[2..-1]
        if test $skip = 1
            set skip 0
            continue
        end
        if test $seen = 0
            string match -q -- '-*' $word; or set seen 1
            continue
        end
        if test $dashes = 0; and test (count $args) = 0
            if test "$word" = --
                set dashes 1
                continue
            end
            if contains -- $word $valued  # "--wait 5"
                set skip 1
                continue
            end
            string match -q -- '-*' $word; and continue
        end
        # Once the arguments have begun, every word is one.
        set -a args $word
    end
    if test $dashes = 0; and test (count $args) = 0; and string match -q -- '-*' $cur
        printf '%s\n' --help --
        for word in $usage
            string match -q -- '[-*' $word; or continue
            test "$word" = '[--]'; and continue
            set word (string trim -c '[]' -- $word)
            string split '|' -- (string replace -r -- '=.*' '=' $word)  # [-z|--null]: both
        end
        return
    end
    set -l names
    set -l first (math (contains -i -- '[--]' $usage) + 1)
    for word in $usage[$first..-1]
        set -a names (string replace -- '...' '' (string trim -c '[]' -- $word))
    end
    set -l name $names[-1]
    set -l n (math (count $args) + 1)
    test $n -le (count $names); and set name $names[$n]
    switch $name
        case FILE EDITS ARG
            __fish_complete_path $cur
        case SECTION
            $tool sections -z -- $args[1] 2>/dev/null | string split0
        case ENTRY
            $tool entries -z -- $args[1] $args[2] 2>/dev/null | string split0
        case EXPORT
            $tool call --help 2>/dev/null | sed -n '/^Exports:/,/^$/s/^  \([A-Z_]*\).*/\1/p'
    end
end

complete -c pelko -f -a '(__pelko_complete)'
