# fish completion for vorlindex(1)
#
# Installed as share/fish/vendor_completions.d/vorlindex.fish, where fish
# loads it when vorlindex is first completed.

# The values of --drive that complete the current token: a drive letter and
# "=", then a directory or a disk image file.
function __vorlindex_drive
    set -l value (commandline -ct | string replace -r -- '^--drive=' '')
    if not string match -q -- '*=*' $value
        if test -z "$value"
            printf '%s=\n' A B C D E F G H I J K L M N O P Q R S T U V W X Y Z
        else if string match -qr -- '^[A-Za-z]$' $value
            printf '%s=\n' $value
        end
        return
    end
    set -l letter (string sub -l 1 -- $value)
    string match -qr -- '^[A-Za-z]=' $value; or return
    set -l dir (string sub -s 3 -- $value)
    for d in (__fish_complete_directories $dir)
        # Each as "DIR/<tab>Directory": the letter goes in front.
        printf '%s=%s\n' $letter $d
    end
    # And disk image files, whose FAT file system is then the drive.
    for f in $dir*
        test -f $f; or continue
        string match -qir -- '\.(img|ima|vhd|dsk|raw)$' $f; or continue
        printf '%s=%s\tDisk image\n' $letter $f
    end
end

# Whether the token before the current one is $argv[1].
function __vorlindex_after
    set -l tokens (commandline -opc)
    test (count $tokens) -gt 1; and test "$tokens[-1]" = $argv[1]
end

# Nothing follows "--".
function __vorlindex_no_operands
    not contains -- -- (commandline -opc)
end

# Whether none of the options $argv (long names, as "from") is given yet,
# alone or with its value after "=": an option that the program refuses
# beside one of them is offered only then.
function __vorlindex_none_of
    for t in (commandline -opc)[2..]
        for l in $argv
            string match -q -- "--$l" $t; and return 1
            string match -q -- "--$l=*" $t; and return 1
        end
    end
    return 0
end

# The numbers of the history's entries, as `vorlindex --history` lists them,
# each described by its line.
function __vorlindex_history
    set -l program (commandline -opc)[1]
    for line in ($program --history 2>/dev/null)
        string replace -rf -- '^ *([0-9]+)  (.*)$' '$1\t$2' $line
    end
end

complete -c vorlindex -f
complete -c vorlindex -n __vorlindex_no_operands -l drive -x -a '(__vorlindex_drive)' \
    -d 'make DIR the root directory of DOS drive X (X=DIR)'
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_none_of resume preset preview history' \
    -l from -r -F \
    -d 'start from the prompt that FILE sets'
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_none_of from preset preview history' \
    -l resume \
    -d 'start from prompt N of the history (1, the newest, by default)'
# Its number, optional: in the next word, or after "=".
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_after --resume' \
    -a '(__vorlindex_history)'
complete -c vorlindex \
    -n '__vorlindex_no_operands; and string match -q -- "--resume=*" (commandline -ct)' \
    -a '(__vorlindex_history | string replace -r -- "^" "--resume=")'
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_none_of from resume preview history' \
    -l preset -x \
    -a 'path\t"$p$g" time\t"$t $p$g" two-line\t"$p$_$g" colour\t"a light green path" banner\t"the screen cleared, date and time"' \
    -d 'start from a well-known prompt'
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_none_of preview from resume preset edit backup dosbox dosbox-flavour dosbox-shell autoexec' \
    -l history \
    -d 'list the prompts of the history, newest first, and exit'
complete -c vorlindex -n __vorlindex_no_operands -l no-history \
    -d 'keep nothing of this run in the history'
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_none_of preview history' \
    -l edit \
    -d 'editing mode: undo, the prompt as DOS shows it, Esc quits unsaved'
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_none_of preview history' \
    -l backup \
    -d 'keep the old AUTOEXEC.BAT as AUTOEXEC.BAK'
complete -c vorlindex -n __vorlindex_no_operands -l quiet \
    -d 'of the report, only the warnings'
complete -c vorlindex \
    -n '__vorlindex_no_operands; and __vorlindex_none_of from resume preset edit backup history dosbox-shell autoexec' \
    -l preview \
    -d 'show the prompt that FILE (PRMPT.BAT by default) sets, and exit'
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_after --preview' -F
complete -c vorlindex -n __vorlindex_no_operands -l dos -x -a '6\t"MS-DOS 3.3 to 6.22" 2\t"MS-DOS 2.x" freedos\t"FreeDOS" dosbox-x\t"DOSBox-X" dosbox\t"DOSBox 0.74 and Staging"' \
    -d 'show the prompt as the shell of that DOS writes it'
complete -c vorlindex -n __vorlindex_no_operands -l no-config \
    -d 'ignore the configuration file and VORLINDEX_OPTIONS'
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_none_of history' \
    -l dosbox -d 'also put the prompt into the autoexec section of a DOSBox configuration'
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_after --dosbox' -F
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_none_of history' \
    -l dosbox-flavour -x -a '0.74\t"DOSBox 0.74" staging\t"DOSBox Staging" x\t"DOSBox-X"' \
    -d 'the DOSBox the configuration is for'
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_none_of history preview' \
    -l dosbox-shell -x -d 'end the autoexec section by starting this real DOS shell'
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_none_of history preview' \
    -l autoexec -x -d 'update this start-up file instead of AUTOEXEC.BAT'
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_none_of utf8' \
    -l ascii -d 'draw ASCII stand-ins for the glyphs beyond ASCII'
complete -c vorlindex -n '__vorlindex_no_operands; and __vorlindex_none_of ascii' \
    -l utf8 -d 'draw every glyph as UTF-8'
complete -c vorlindex -n __vorlindex_no_operands -s h -l help -d 'show the help and exit'
complete -c vorlindex -n __vorlindex_no_operands -l version -d 'show the version and exit'
