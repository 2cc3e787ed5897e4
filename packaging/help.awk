# Turns a program's --help text into parts of its manual page or of its bash
# completion, so that neither can drift from what the program says:
#
#   awk -f help.awk -v format=man -v version=V -v date=D HELP TEMPLATE > page.1
#   awk -f help.awk -v format=bash HELP TEMPLATE > completion
#
# HELP is read as blocks (runs of lines between blank lines): "Usage: ...",
# "Commands:", "Options:" (or an indented list without a heading),
# "Examples:", the notes that start "BANK: " and "Exit status: ". TEMPLATE is
# copied with each @NAME@ replaced: a line that is only @NAME@ by a whole
# block, any other by a value of one line.

function trim(s) {
    sub(/^[ \t]+/, "", s)
    sub(/[ \t]+$/, "", s)
    return s
}

# Text for roff: backslashes shown as such, "--" as two minus signs (so that
# options can be copied from the page), and no line taken for a request.
function roff(s) {
    gsub(/\\/, "\\e", s)
    gsub(/--/, "\\-\\-", s)
    sub(/^[.']/, "\\\\\\&&", s)
    return s
}

function roff_word(s) {
    gsub(/\\/, "\\e", s)
    gsub(/-/, "\\-", s)
    return s
}

# One word of a synopsis: options and names in bold, placeholders (upper
# case) in italics, the brackets around either in roman.
function synopsis_word(word, first,    opening, closing, core, tail) {
    opening = ""
    closing = ""
    while (substr(word, 1, 1) == "[") { opening = opening "["; word = substr(word, 2) }
    while (length(word) > 0 && substr(word, length(word)) == "]") {
        closing = closing "]"
        word = substr(word, 1, length(word) - 1)
    }
    if (match(word, /^[A-Z][A-Z0-9_]*/) && !first) {
        core = substr(word, 1, RLENGTH)
        tail = substr(word, RLENGTH + 1)
        return opening "\\fI" core "\\fR" roff_word(tail) closing
    }
    if (word == "") return opening closing
    return opening "\\fB" roff_word(word) "\\fR" closing
}

function synopsis(term,    n, words, i, out) {
    n = split(term, words, " ")
    out = ""
    for (i = 1; i <= n; i++) out = out (i > 1 ? " " : "") synopsis_word(words[i], i == 1)
    return out
}

# Whether a word after a command's name still belongs to its arguments.
function argument_word(word) {
    return word ~ /^\[/ || word ~ /^-/ || word ~ /^[A-Z][A-Z0-9_]*(\.\.\.)?\]*$/
}

# An entry of a list: "  TERM  text" (two blanks or more after the term),
# or, when the term is too long for its column, "  name ARGS... text".
function split_entry(line,    rest, n, words, i, depth) {
    rest = substr(line, 3)
    if (match(rest, /[^ ]  +[^ ]/) && RSTART <= 40) {
        entry_term = substr(rest, 1, RSTART)
        entry_text = trim(substr(rest, RSTART + 1))
        return
    }
    n = split(rest, words, " ")
    entry_term = words[1]
    depth = 0
    for (i = 2; i <= n; i++) {
        if (depth == 0 && !argument_word(words[i])) break
        depth += gsub(/\[/, "[", words[i]) - gsub(/\]/, "]", words[i])
        entry_term = entry_term " " words[i]
    }
    entry_text = ""
    for (; i <= n; i++) entry_text = entry_text (entry_text == "" ? "" : " ") words[i]
}

# Items of "N text, N text, N text." as N<TAB>text lines.
function numbered_items(s,    out) {
    sub(/\.$/, "", s)
    out = ""
    while (match(s, /, [0-9]+ /)) {
        out = out trim(substr(s, 1, RSTART - 1)) "\n"
        s = substr(s, RSTART + 2)
    }
    out = out trim(s)
    return out
}

function numbered_list(s,    n, items, i, out, number, text) {
    n = split(numbered_items(s), items, "\n")
    out = ""
    for (i = 1; i <= n; i++) {
        number = items[i]
        sub(/ .*/, "", number)
        text = substr(items[i], length(number) + 2)
        out = out ".TP\n.B " number "\n" roff(text) "\n"
    }
    return out
}

# The list block held in list_terms/list_texts as roff, or as bash words.
function list_man(count, terms, texts,    i, out) {
    out = ""
    for (i = 1; i <= count; i++) out = out ".TP\n" synopsis(terms[i]) "\n" roff(texts[i]) "\n"
    return out
}

function bash_quote(s) {
    gsub(/[\\"$`]/, "\\\\&", s)
    return "\"" s "\""
}

# [name]="ARGUMENTS" for each entry: what follows the name in its term.
function list_bash(count, terms,    i, out, name, arguments) {
    out = ""
    for (i = 1; i <= count; i++) {
        name = terms[i]
        sub(/ .*/, "", name)
        arguments = substr(terms[i], length(name) + 2)
        out = out (out == "" ? "" : "\n") "    [" name "]=" bash_quote(arguments)
    }
    return out
}

function read_list(lines, count, kind,    i, n) {
    n = 0
    for (i = 1; i <= count; i++) {
        if (lines[i] ~ /^  [^ ]/) {
            split_entry(lines[i])
            n++
            if (kind == "commands") { command_terms[n] = entry_term; command_texts[n] = entry_text }
            else { option_terms[n] = entry_term; option_texts[n] = entry_text }
        } else if (n > 0) {
            if (kind == "commands") command_texts[n] = command_texts[n] " " trim(lines[i])
            else option_texts[n] = option_texts[n] " " trim(lines[i])
        }
    }
    return n
}

# The notes: the banks' sentence, then a paragraph for each line that ends
# a sentence.
function read_notes(lines, count,    i, joined, end, paragraph) {
    joined = ""
    for (i = 1; i <= count; i++) joined = joined (i > 1 ? "\n" : "") lines[i]
    sub(/^BANK: /, "", joined)
    end = index(joined, ".")
    banks_text = substr(joined, 1, end)
    gsub(/\n/, " ", banks_text)
    joined = substr(joined, end + 1)
    sub(/^[ \n]+/, "", joined)
    notes_man = ""
    paragraph = ""
    count = split(joined, lines, "\n")
    for (i = 1; i <= count; i++) {
        paragraph = paragraph (paragraph == "" ? "" : " ") trim(lines[i])
        if (paragraph ~ /\.$/ || i == count) {
            notes_man = notes_man (notes_man == "" ? "" : ".PP\n") roff(paragraph) "\n"
            paragraph = ""
        }
    }
}

function end_block(    first, i) {
    if (block_count == 0) return
    first = block[1]
    if (first ~ /^Usage: /) {
        usage_man = synopsis(trim(substr(first, 8)))
    } else if (first == "Commands:") {
        for (i = 2; i <= block_count; i++) block[i - 1] = block[i]
        command_count = read_list(block, block_count - 1, "commands")
    } else if (first == "Options:" || (first ~ /^  [^ ]/ && option_count == 0)) {
        if (first == "Options:") {
            for (i = 2; i <= block_count; i++) block[i - 1] = block[i]
            block_count--
        }
        option_count = read_list(block, block_count, "options")
    } else if (first == "Examples:") {
        examples_man = ".PP\n.RS 4\n.EX\n"
        for (i = 2; i <= block_count; i++) examples_man = examples_man roff_word(trim(block[i])) "\n"
        examples_man = examples_man ".EE\n.RE\n"
    } else if (first ~ /^BANK: /) {
        read_notes(block, block_count)
    } else if (first ~ /^Exit status: /) {
        exit_text = substr(first, 14)
        for (i = 2; i <= block_count; i++) exit_text = exit_text " " trim(block[i])
    }
    block_count = 0
}

function value(name,    n, items, i, out) {
    if (format == "bash") {
        if (name == "COMMANDS") return list_bash(command_count, command_terms)
        if (name == "OPTIONS") return list_bash(option_count, option_terms)
        if (name == "BANKS") {
            n = split(numbered_items(banks_text), items, "\n")
            out = ""
            for (i = 1; i <= n; i++) {
                sub(/ .*/, "", items[i])
                out = out (i > 1 ? " " : "") items[i]
            }
            return out
        }
    } else {
        if (name == "SYNOPSIS") return usage_man
        if (name == "COMMANDS") return list_man(command_count, command_terms, command_texts)
        if (name == "OPTIONS") return list_man(option_count, option_terms, option_texts)
        if (name == "BANKS") return numbered_list(banks_text)
        if (name == "NOTES") return notes_man
        if (name == "EXAMPLES") return examples_man
        if (name == "EXIT_STATUS") return numbered_list(exit_text)
        if (name == "VERSION") return version
        if (name == "DATE") return date
    }
    print "help.awk: the help has nothing for @" name "@" > "/dev/stderr"
    failed = 1
    exit 1
}

FNR == NR {
    if ($0 ~ /^[ \t]*$/) end_block()
    else block[++block_count] = $0
    next
}

FNR == 1 { end_block() }

{
    line = $0
    if (match(line, /^@[A-Z_]+@$/)) {
        text = value(substr(line, 2, length(line) - 2))
        sub(/\n$/, "", text)
        if (text != "") print text
        next
    }
    while (match(line, /@[A-Z_]+@/)) {
        start = RSTART
        after = RSTART + RLENGTH
        text = value(substr(line, start + 1, RLENGTH - 2))
        line = substr(line, 1, start - 1) text substr(line, after)
    }
    print line
}

END { if (failed) exit 1 }
