# fish completion for msgscout. Installed as
# share/fish/vendor_completions.d/msgscout.fish.

# Every option, one line each. Adding an option is adding its line.
complete -c msgscout -f
complete -c msgscout -s a -l all -d 'Every name of each NUMBER in the header tree'
complete -c msgscout -s d -l decimal -d 'Read each NUMBER in decimal'
complete -c msgscout -s l -l list -d 'Print every known message, in the window\'s list order'
complete -c msgscout -s n -l name -d 'The operands are names or shell patterns'
complete -c msgscout -l json -d 'Print one JSON document instead of rows'
complete -c msgscout -s v -l verbose -d 'Say which includes were missing, why names have no value, why no index was kept'
complete -c msgscout -s h -l help -d 'Display the help and exit'
complete -c msgscout -l version -d 'Output version information and exit'
complete -c msgscout -s c -l class -x -a '(msgscout --class help 2>/dev/null | awk \'NF { print $1 }\')' -d 'Rank the names of this window class\'s families first'
complete -c msgscout -s N -l notification -d 'The operands are notification codes'
complete -c msgscout -s x -l decode -d 'Decode MESSAGE WPARAM LPARAM triples'
complete -c msgscout -l win16 -d 'Decode the 16-bit packing'
complete -c msgscout -l annotate -d 'Annotate the lines of trace files'
complete -c msgscout -n '__fish_contains_opt annotate' -F  # its operands are files
complete -c msgscout -l names -r -F -d 'Add the NAME=NUMBER lines of a file of your own'
complete -c msgscout -l conditions -d 'Show the conditions each definition stands under'
complete -c msgscout -l no-index -d 'Read the headers afresh, without the kept index'
complete -c msgscout -l forget-index -d 'Remove every kept index'
complete -c msgscout -l included-only -d 'Read windows.h\'s includes alone'
