# The Debian mirror this machine's own apt configuration uses, for fetching from Debian's archive
# without changing the system's apt sources. Sourced; defines debian_mirror, which prints the
# mirror's address without a trailing slash, or returns 1 when the configuration names none.
# shellcheck shell=bash disable=SC2016

debian_mirror() {
    local uri
    uri=$(apt-get indextargets --format '$(LABEL) $(REPO_URI)' 2>/dev/null \
            | awk '$1 == "Debian" { print $2; exit }')
    if [ -z "$uri" ]; then
        uri=$(grep -h -E '^(URIs:|deb )' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
                   /etc/apt/sources.list.d/*.sources 2>/dev/null \
                | grep -v -i security | grep -o -E '(https?|file)://[^ ]*/debian/?' | head -n 1 || true)
    fi
    [ -n "$uri" ] || return 1
    printf '%s\n' "${uri%/}"
}
