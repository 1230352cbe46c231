# Reads the copyright file of Debian's framework package and prints, for the package's own
# copyright file, the paragraphs of the framework's code (not those of its examples, extras or
# Debian packaging) with their paths put under juce/, then the text of every licence that those
# paragraphs or the package's own (the variable "ours": licence names separated by spaces) name.
# Fails when a named licence has no text.

function names_in(field, list,    n, i, parts) {
    sub(/^License:[ \t]*/, "", field)
    gsub(/[ \t]+(and|or)[ \t]+|,/, " ", field)
    n = split(field, parts, /[ \t]+/)
    for (i = 1; i <= n; i++)
        if (parts[i] != "")
            list[parts[i]] = 1
}

BEGIN {
    RS = ""; FS = "\n"
    n = split(ours, own, /[ \t]+/)
    for (i = 1; i <= n; i++)
        if (own[i] != "")
            used[own[i]] = 1
}

NR == 1 && /^Format:/ { next }

/^Files:/ {
    files = ""; rest = ""; keep = 0; in_files = 1
    for (k in wanted) delete wanted[k]
    for (i = 1; i <= NF; i++) {
        if (i == 1 || (in_files && $i ~ /^[ \t]/)) {
            line = $i
            sub(/^Files:/, "", line)
            m = split(line, globs, /[ \t]+/)
            for (j = 1; j <= m; j++) {
                if (globs[j] == "") continue
                files = files " juce/" globs[j]
                if (globs[j] !~ /^(examples|extras|ex\*|debian)\//) keep = 1
            }
        } else {
            in_files = 0
            rest = rest "\n" $i
            if ($i ~ /^License:/) names_in($i, wanted)
        }
    }
    if (keep) {
        printf "\nFiles:%s%s\n", files, rest
        for (k in wanted) used[k] = 1
    }
    next
}

/^License:/ {
    name = $1
    sub(/^License:[ \t]*/, "", name)
    text[name] = $0
    order[++count] = name
}

END {
    for (i = 1; i <= count; i++)
        if (order[i] in used) {
            printf "\n%s\n", text[order[i]]
            delete used[order[i]]
        }
    for (k in used) {
        print "no text for the licence " k > "/dev/stderr"
        failed = 1
    }
    exit failed
}
