# Sourced by what runs Windows programs under Wine. Wine maps file names
# between UTF-16 and the Unix side through the locale's character set, and
# the C locale (what a minimal machine with no LANG has) holds nothing
# outside ASCII: a name such as Rubí.gba then cannot be made at all. So the
# character set is made UTF-8 when it is not; C.UTF-8 is on every Debian.
# The language of messages (LC_MESSAGES, LANG) is kept where it can be.
wine_locale_ctype="${LC_ALL:-${LC_CTYPE:-${LANG:-}}}"
case "$wine_locale_ctype" in
    *[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) ;;
    *)
        if [ -n "${LC_ALL:-}" ]; then
            export LC_ALL=C.UTF-8
        else
            export LC_CTYPE=C.UTF-8
        fi
        ;;
esac
unset wine_locale_ctype
